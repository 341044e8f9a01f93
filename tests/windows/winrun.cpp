// WINRUN.EXE, the Windows side of the conformance test (what MVRUN.COM is
// in DOS): runs MORVANE.EXE for each job of a list in this console and
// writes its exit code and the console's 80x25 cells, read back from the
// console itself.
//
//   WINRUN.EXE LIST    LIST names one job file per line
//
// A job file holds five lines: the program's path, the directory to run it
// in, the command tail (as DOS has it, from its leading blank), the bytes of
// its standard input in hexadecimal ("BRK" at the end: Ctrl-C once the
// first prompt is on the console, with the input left open), and nothing
// more. The results go beside it: NAME.RC (the exit code) and NAME.SCR
// (4,000 bytes: character and attribute of each cell, as DOS has them at
// B800:0000, the characters back in code page 437).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "support/host_files.h"

namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;

BOOL WINAPI IgnoreControl(DWORD) { return TRUE; }

std::wstring Wide(const std::string& text) {
  std::wstring w;
  for (unsigned char c : text) w += static_cast<wchar_t>(pc::DosNameChar(c));
  return w;
}

// The lines of a text file, without their line ends.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : support::ReadFile(path)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

HANDLE Console(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

// The console as it starts a job: blank cells in attribute 7, the cursor
// at the top left, as a console fresh from its start.
void ClearConsole(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  DWORD n = 0;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y;
  FillConsoleOutputCharacterW(out, L' ', cells, COORD{0, 0}, &n);
  FillConsoleOutputAttribute(out, 7, cells, COORD{0, 0}, &n);
  SetConsoleCursorPosition(out, COORD{0, 0});
}

std::wstring ConsoleText(HANDLE out) {
  std::wstring text(kCols * kRows, L' ');
  DWORD n = 0;
  ReadConsoleOutputCharacterW(out, text.data(), kCols * kRows, COORD{0, 0}, &n);
  return text;
}

// The cells of the top 80x25 of the console, as DOS has them.
std::string Page(HANDLE out) {
  std::vector<CHAR_INFO> cells(kCols * kRows);
  SMALL_RECT area{0, 0, kCols - 1, kRows - 1};
  ReadConsoleOutputW(out, cells.data(), COORD{kCols, kRows}, COORD{0, 0}, &area);
  std::string page;
  for (const CHAR_INFO& c : cells) {
    const wchar_t ch = c.Char.UnicodeChar;
    uint8_t code = ch == L' ' ? 0x20 : pc::UnicodeToCp437(ch);
    if (code == 0) code = '?';
    page += static_cast<char>(code);
    page += static_cast<char>(c.Attributes & 0xFF);
  }
  return page;
}

void PressCtrlC(HANDLE in) {
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = keys[i].Event.KeyEvent;
    k.bKeyDown = i == 0;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = 'C';
    k.wVirtualScanCode = 0x2E;
    k.uChar.UnicodeChar = 3;
    k.dwControlKeyState = LEFT_CTRL_PRESSED;
  }
  DWORD n = 0;
  WriteConsoleInputW(in, keys, 2, &n);
}

void RunJob(const std::string& job, HANDLE in, HANDLE out) {
  const std::vector<std::string> lines = Lines(job);
  const std::string base = job.substr(0, job.rfind('.'));
  if (lines.size() < 4) return;
  const std::string& program = lines[0];
  const std::string& cwd = lines[1];
  const std::string& tail = lines[2];
  std::string keys;
  bool brk = false;
  size_t at = 0;
  while (at < lines[3].size()) {
    size_t end = lines[3].find(' ', at);
    if (end == std::string::npos) end = lines[3].size();
    const std::string token = lines[3].substr(at, end - at);
    at = end + 1;
    if (token == "BRK") {
      brk = true;
    } else if (!token.empty()) {
      keys += static_cast<char>(std::stoi(token, nullptr, 16));
    }
  }

  ClearConsole(out);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  DWORD n = 0;
  if (!keys.empty())
    WriteFile(write_end, keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr);
  if (!brk) {
    CloseHandle(write_end);
    write_end = nullptr;
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read_end;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::wstring command = L"\"" + Wide(program) + L"\"" + Wide(tail);
  const BOOL started = CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, Wide(cwd).c_str(), &si, &pi);
  CloseHandle(read_end);
  if (!started) {
    if (write_end != nullptr) CloseHandle(write_end);
    return;
  }
  bool timed_out = false;
  if (brk) {
    // The break comes once the first prompt is on the console, as a person
    // would press it there.
    for (int waited = 0; waited < 20000; waited += 20) {
      if (ConsoleText(out).find(L"description:") != std::wstring::npos) break;
      if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
    }
    PressCtrlC(in);
  }
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    timed_out = true;
  }
  if (write_end != nullptr) CloseHandle(write_end);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  support::WriteFile(base + ".SCR", Page(out));
  if (!timed_out) support::WriteFile(base + ".RC", std::to_string(code) + "\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SetConsoleCtrlHandler(IgnoreControl, TRUE);
  const HANDLE in = Console(L"CONIN$");
  const HANDLE out = Console(L"CONOUT$");
  for (const std::string& job : Lines(argv[1])) {
    if (!job.empty()) RunJob(job, in, out);
  }
  return 0;
}
