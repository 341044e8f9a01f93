#include "platform/posix/posix_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/pc/cp437.h"

namespace posix {

namespace {

// The 4,000 bytes of the displayed page, character and attribute of each
// cell, as DOS has them at B800:0000: what the conformance tests compare
// with the DOS program's screen.
void DumpScreen(const std::string& path, const pc::VideoBuffer& buffer) {
  uint8_t page[pc::VideoBuffer::kColumns * pc::VideoBuffer::kRows * 2];
  size_t n = 0;
  for (uint16_t row = 0; row < pc::VideoBuffer::kRows; ++row) {
    for (uint16_t col = 0; col < pc::VideoBuffer::kColumns; ++col) {
      const uint16_t cell = buffer.Cell(col, row);
      page[n++] = static_cast<uint8_t>(cell);
      page[n++] = static_cast<uint8_t>(cell >> 8);
    }
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < n) {
    const ssize_t w = write(fd, page + done, n - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
}

// The drives: C: is the host's root. For tests only, MORVANE_TEST_DRIVE
// ("A=/tmp/folder") adds a drive whose root is that folder, so that a run
// can be compared with the DOS program on a disk image mounted as that
// drive; it is the current drive when the working directory lies in it.
std::vector<hostview::Drive> DriveTable() {
  std::vector<hostview::Drive> drives = hostview::HostView::HostDrives();
  const char* extra = getenv("MORVANE_TEST_DRIVE");
  if (extra == nullptr || extra[0] == '\0' || extra[1] != '=' || extra[2] != '/') return drives;
  const char letter = static_cast<char>(extra[0] & ~0x20);
  if (letter < 'A' || letter > 'Z' || letter == drives[0].letter) return drives;
  hostview::Drive d{letter, extra + 2, {}};
  std::vector<std::string> root;
  for (std::string_view rest(extra + 2); !rest.empty();) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) root.emplace_back(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const std::vector<std::string>& cwd = drives[0].cwd;
  if (cwd.size() >= root.size() && std::equal(root.begin(), root.end(), cwd.begin())) {
    d.cwd.assign(cwd.begin() + static_cast<std::ptrdiff_t>(root.size()), cwd.end());
    drives.insert(drives.begin(), std::move(d));
  } else {
    drives.push_back(std::move(d));
  }
  return drives;
}

std::string g_pause_point;
int g_pause_left = 0;
void PauseProbe(const char* point) {
  if (g_pause_left > 0 && g_pause_point == point && --g_pause_left == 0) raise(SIGSTOP);
}

}  // namespace

bool FillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one.
    const int got = open("/dev/null", O_RDWR);
    if (got != fd) {
      if (got >= 0) close(got);
      return false;
    }
  }
  return true;
}

bool OwnPathInDosForm(std::string* dos) {
  dos->clear();
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return true;
  std::string path;
  const bool whole = pc::HostNameToDos(std::string_view(buf, static_cast<size_t>(n)), &path);
  *dos = "C:";
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    *dos += c;
  }
  return whole;
}

PosixPlatform::PosixPlatform(int argc, char** argv)
    : fs_(DriveTable()), video_(TerminalVideo::ForStdout()), keyboard_(STDIN_FILENO, &video_) {
  DosArg own;
  own.whole = OwnPathInDosForm(&own.text);
  args_.push_back(std::move(own));
  // Arguments reach the program in the DOS character set, as on DOS.
  for (int i = 1; i < argc; ++i) {
    DosArg arg;
    arg.whole = pc::HostNameToDos(argv[i], &arg.text);
    args_.push_back(std::move(arg));
  }
  // For tests only; an empty value asks for nothing.
  if (const char* dump = getenv("MORVANE_SCREEN_DUMP")) screen_dump_ = dump;
  // For tests only: "replace" or "write:3" stops the run at that moment
  // (see HostView::SetProbe).
  if (const char* pause = getenv("MORVANE_PAUSE")) {
    const std::string_view text(pause);
    const size_t colon = text.find(':');
    g_pause_left = colon == std::string_view::npos ? 1 : atoi(pause + colon + 1);
    g_pause_point = std::string(text.substr(0, colon));
    fs_.SetProbe(&PauseProbe);
  }
  InstallSignalHandlers(&keyboard_);
  WatchTerminalSize();
}

platform::DosError PosixPlatform::Open(const Str255& path, platform::Access access,
                                       platform::FileHandle* handle) {
  return fs_.Open(path, access, handle);
}
platform::DosError PosixPlatform::Create(const Str255& path, platform::FileHandle* handle) {
  return fs_.Create(path, handle);
}
platform::DosError PosixPlatform::CreateNew(const Str255& path, platform::FileHandle* handle) {
  return fs_.CreateNew(path, handle);
}
platform::DosError PosixPlatform::Read(platform::FileHandle handle, void* buffer, uint16_t count,
                                       uint16_t* got) {
  return fs_.Read(handle, buffer, count, got);
}
platform::DosError PosixPlatform::Write(platform::FileHandle handle, const void* buffer,
                                        uint16_t count, uint16_t* written) {
  return fs_.Write(handle, buffer, count, written);
}
platform::DosError PosixPlatform::Seek(platform::FileHandle handle, platform::SeekFrom from,
                                       int32_t offset, int32_t* position) {
  return fs_.Seek(handle, from, offset, position);
}
platform::DosError PosixPlatform::Close(platform::FileHandle handle) { return fs_.Close(handle); }
platform::DosError PosixPlatform::Commit(platform::FileHandle handle) { return fs_.Commit(handle); }
platform::DosError PosixPlatform::Delete(const Str255& path) { return fs_.Delete(path); }
platform::DosError PosixPlatform::Replace(const Str255& from, const Str255& to) {
  return fs_.Replace(from, to);
}
platform::DosError PosixPlatform::GetCurrentDir(Str255* path) { return fs_.GetCurrentDir(path); }
platform::DosError PosixPlatform::ChangeDir(const Str255& path) { return fs_.ChangeDir(path); }
platform::DosError PosixPlatform::MakeDir(const Str255& path) { return fs_.MakeDir(path); }
platform::DosError PosixPlatform::GetAttributes(const Str255& path, uint8_t* attr) {
  return fs_.GetAttributes(path, attr);
}
platform::DosError PosixPlatform::FindFirst(const Str255& mask, uint8_t attr_mask,
                                            platform::FindEntry* entry) {
  return fs_.FindFirst(mask, attr_mask, entry);
}
platform::DosError PosixPlatform::FindNext(platform::FindEntry* entry) {
  return fs_.FindNext(entry);
}
platform::DosError PosixPlatform::FullPath(const Str255& path, Str255* full) {
  return fs_.FullPath(path, full);
}

platform::DosError PosixPlatform::SameFile(const Str255& path, platform::FileHandle handle,
                                           bool* same) {
  return fs_.SameFile(path, handle, same);
}

uint8_t PosixPlatform::ArgCount() {
  const size_t n = args_.size() - 1;
  return static_cast<uint8_t>(n > 255 ? 255 : n);
}

bool PosixPlatform::Arg(uint8_t index, Str255* text) {
  text->Clear();
  if (index >= args_.size()) return true;
  const DosArg& a = args_[index];
  text->Assign(a.text.data(), static_cast<uint16_t>(a.text.size() > 255 ? 255 : a.text.size()));
  return a.whole && a.text.size() <= 255;
}

void* PosixPlatform::Allocate(uint16_t size) { return malloc(size); }
void PosixPlatform::Free(void* block) { free(block); }

void PosixPlatform::StdOut(const char* text, uint16_t count) { video_.StdOut(text, count); }

void PosixPlatform::Exit(uint8_t code) {
  if (!screen_dump_.empty()) DumpScreen(screen_dump_, video_.Buffer());
  video_.Finish();
  keyboard_.Restore();
  _exit(code);
}

}  // namespace posix
