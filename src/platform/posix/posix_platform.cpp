#include "platform/posix/posix_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "platform/pc/cp437.h"
#include "util/dos_rules.h"

namespace posix {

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
  for (const char c : path) *dos += UpperLetter(AsBackslash(c));
  return whole;
}

PosixPlatform::PosixPlatform(int argc, char** argv, std::vector<hostview::Drive> drives)
    : VideoPlatform(std::move(drives)),
      video_(TerminalVideo::ForStdout()),
      keyboard_(STDIN_FILENO, &video_) {
  // The own path only when asked (the usage line): a run needs it no more.
  args_.emplace_back();
  // Arguments reach the program in the DOS character set, as on DOS.
  for (int i = 1; i < argc; ++i) {
    DosArg arg;
    arg.whole = pc::HostNameToDos(argv[i], &arg.text);
    args_.push_back(std::move(arg));
  }
  // The library being written never outlives a run that a signal ends; the
  // old one is untouched until the new one takes its place.
  InstallSignalHandlers(&keyboard_, &hostview::HostView::RemoveHeldFilesFromSignal);
  WatchTerminalSize();
}

uint8_t PosixPlatform::ArgCount() {
  const size_t n = args_.size() - 1;
  return static_cast<uint8_t>(n > 255 ? 255 : n);
}

bool PosixPlatform::Arg(uint8_t index, Str255* text) {
  text->Clear();
  if (index >= args_.size()) return true;
  if (index == 0 && !own_path_read_) {
    args_[0].whole = OwnPathInDosForm(&args_[0].text);
    own_path_read_ = true;
  }
  const DosArg& a = args_[index];
  text->Assign(a.text.data(), static_cast<uint16_t>(a.text.size() > 255 ? 255 : a.text.size()));
  return a.whole && a.text.size() <= 255;
}

// Page-aligned, as the kernel copies into and out of it fastest (about 1 %
// of a creation of full-size members).
void* PosixPlatform::Allocate(uint16_t size) {
  constexpr size_t kPage = 4096;
  return aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage);
}
void PosixPlatform::Free(void* block) { free(block); }

void PosixPlatform::StdOut(const char* text, uint16_t count) { video_.StdOut(text, count); }

void PosixPlatform::Exit(uint8_t code) {
  video_.Finish();
  keyboard_.Restore();
  _exit(code);
}

}  // namespace posix
