// The tests' backend: the host view over temporary folders, the video buffer
// in memory, keys replayed from a table, the standard output captured, and
// an exit that returns to the test (RunInProcess). Faults come from a
// FaultyPlatform around it.
#ifndef MORVANE_TESTS_DOUBLES_FAKE_PLATFORM_H
#define MORVANE_TESTS_DOUBLES_FAKE_PLATFORM_H

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/hostview/host_view_platform.h"
#include "platform/pc/hosted_screen.h"
#include "platform/pc/video_buffer.h"
#include "platform/platform.h"
#include "platform/video_platform.h"

namespace doubles {

struct Key {
  platform::KeyStatus status;
  uint8_t code;
};

// The tests' screen: the buffer in memory, the text of the BIOS teletype
// kept rather than drawn, the hardware cursor's placements counted, and the
// rows that scroll off the top of page 0 kept as a transcript keeps them.
class FakeScreen final : public pc::ScreenBuffer, private pc::TextSink {
 public:
  std::vector<std::string> scrolled_rows;  // rows pushed off the top, as CP437 text
  std::string teletype_text;
  uint32_t set_cursor_calls = 0;  // hardware cursor placements so far

  FakeScreen() { scrolled_.sink = this; }
  FakeScreen(const FakeScreen&) = delete;
  FakeScreen& operator=(const FakeScreen&) = delete;

  void SetCursor(uint8_t page, uint8_t col, uint8_t row) {
    ++set_cursor_calls;
    buffer_.SetCursor(page, col, row);
  }
  void SetTextMode(uint8_t mode) { buffer_.SetMode(mode); }
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count);
  void Teletype(const char* text, uint16_t count) { teletype_text.append(text, count); }

 private:
  void Glyphs(const uint8_t* codes, uint16_t count) override {
    row_.append(reinterpret_cast<const char*>(codes), count);
  }
  void Controls(const char*, uint16_t) override {}
  void LineEnd() override;
  void Rewrite(const uint8_t*, uint16_t, uint16_t) override {}

  pc::Transcript scrolled_{&buffer_};
  std::string row_;
};

class FakePlatform final : public platform::VideoPlatform<FakeScreen, hostview::HostViewPlatform> {
 public:
  explicit FakePlatform(std::vector<hostview::Drive> drives);
  ~FakePlatform() = default;

  // --- What the test sets up.
  std::vector<std::string> args{"C:\\MORVANE.COM"};  // args[0]: own path
  std::deque<Key> keys;                              // when empty, the input has ended
  bool slash_separates = true;
  bool host_options = true;
  bool screen_is_text = false;
  // False gives Replace the DOS rule: an existing target makes it fail.
  bool replace_overwrites = true;
  bool allocation_fails = false;
  // The look for a break (1-based) that finds one pressed during the work;
  // 0 for none.
  int break_at_poll = 0;
  // Runs before each Open with the host path it names: a test's way to
  // change a file between its listing and its copy.
  std::function<void(const std::string& host_path)> before_open;

  // --- What the test reads back.
  FakeScreen screen;
  pc::VideoBuffer& video = screen.Buffer();
  std::vector<std::string>& scrolled_rows = screen.scrolled_rows;
  std::string stdout_text;
  std::string& teletype_text = screen.teletype_text;
  uint32_t& set_cursor_calls = screen.set_cursor_calls;
  int exit_code = -1;
  int break_polls = 0;  // looks for a break so far

  // Queues typed text as keys, "\r" for Enter.
  void Type(const std::string& text);

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle) override;
  platform::DosError Replace(const Str255& from, const Str255& to) override;
  platform::DosError ReplaceUnsynced(const Str255& from, const Str255& to) override;
  bool ReplaceOverwrites() override { return replace_overwrites; }
  bool SlashSeparates() override { return slash_separates; }
  bool HostOptions() override { return host_options; }
  bool ScreenIsText() override { return screen_is_text; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override;
  // Back to the test; the next run sees the folders as they are then.
  [[noreturn]] void Exit(uint8_t code) override;

  platform::KeyStatus GetKey(uint8_t* code) override;
  bool KeyWaiting() override { return !keys.empty(); }
  bool BreakPending() override { return ++break_polls == break_at_poll; }

  // Screen row (0-based) of the displayed page as CP437 text, trailing
  // blanks trimmed.
  std::string Row(int row) const;
  // Every row the run wrote: scrolled-off rows, then the screen, trailing
  // empty rows dropped.
  std::vector<std::string> Transcript() const;
  uint8_t Attr(int col, int row) const {
    return static_cast<uint8_t>(
        video.Cell(static_cast<uint16_t>(col), static_cast<uint16_t>(row)) >> 8);
  }

 private:
  FakeScreen& Video() override { return screen; }
  int allocations_ = 0;
};

}  // namespace doubles

#endif  // MORVANE_TESTS_DOUBLES_FAKE_PLATFORM_H
