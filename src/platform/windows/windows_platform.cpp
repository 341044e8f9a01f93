#include "platform/windows/windows_platform.h"

#include "platform/windows/dos_text.h"
#include "util/dos_rules.h"

namespace win {

void WindowsPlatform::Start() {
  // The program's own path, as DOS gives it from the environment: in full,
  // upper case, whatever the command line called it.
  wchar_t own[kWidePath];
  const DWORD n = GetModuleFileNameW(nullptr, own, kWidePath);
  own_path_.Clear();
  if (n > 0 && n < kWidePath) {
    const wchar_t* path = own;
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\') path += 4;
    own_whole_ = WideToDos(path, n - static_cast<DWORD>(path - own), &own_path_);
    UpperChars(own_path_.Chars(), own_path_.Length());
  }
  // The command tail as DOS splits it: at blanks and control characters,
  // with no quoting.
  const wchar_t* at = CommandTail(GetCommandLineW());
  const wchar_t* start = nullptr;
  size_t length = 0;
  while (arg_count_ < kMaxArgs && NextArgument(&at, &start, &length)) {
    arg_start_[arg_count_] = start;
    arg_length_[arg_count_] = length;
    ++arg_count_;
  }
  screen_.Start(GetStdHandle(STD_OUTPUT_HANDLE));
  keys_.Start(&screen_, &FileServices());
}

uint8_t WindowsPlatform::ArgCount() { return static_cast<uint8_t>(arg_count_); }

bool WindowsPlatform::Arg(uint8_t index, Str255* text) {
  text->Clear();
  if (index == 0) {
    text->Assign(own_path_);
    return own_whole_;
  }
  if (index > arg_count_) return true;
  return WideToDos(arg_start_[index - 1], arg_length_[index - 1], text);
}

void* WindowsPlatform::Allocate(uint16_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void WindowsPlatform::Free(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

void WindowsPlatform::Exit(uint8_t code) {
  screen_.Finish();
  keys_.Restore();
  ExitProcess(code);
}

}  // namespace win
