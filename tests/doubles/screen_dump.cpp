/*
 * Remembers the display page last selected and, at exit, copies that page's cells from video
 * memory to a file before the wrapped backend ends the run.
 */
#include "doubles/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/pc/video_buffer.h"

namespace doubles {

ScreenDumping::ScreenDumping(platform::Platform* target, std::string path)
    : ForwardingPlatform(target), path_(std::move(path)) {}

void ScreenDumping::SelectDisplayPage(uint8_t page) {
  page_ = page;
  ForwardingPlatform::SelectDisplayPage(page);
}

void ScreenDumping::Exit(uint8_t code) {
  // Has to come first, because the forwarded Exit does not come back.
  Dump();
  ForwardingPlatform::Exit(code);
}

void ScreenDumping::Dump() {
  constexpr uint16_t kCells = pc::VideoBuffer::kColumns * pc::VideoBuffer::kRows;
  uint8_t page[kCells * 2];
  for (uint16_t i = 0; i < kCells; ++i) {
    const uint16_t cell =
        LoadCell(0xB800, static_cast<uint16_t>(page_ * pc::VideoBuffer::kPageBytes + i * 2));
    // Low byte first: a cell of 0x0741 is stored as 41 07.
    page[i * 2] = static_cast<uint8_t>(cell);
    page[i * 2 + 1] = static_cast<uint8_t>(cell >> 8);
  }
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped.
  size_t done = 0;
  while (done < sizeof page) {
    const ssize_t w = write(fd, page + done, sizeof page - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
}

}  // namespace doubles
