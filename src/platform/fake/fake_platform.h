// A backend for the core's tests: the DOS view over temporary folders, the
// video buffer in memory, keys replayed from a table, the standard output
// captured, an exit that returns to the test, and faults on demand.
#ifndef MORVANE_PLATFORM_FAKE_FAKE_PLATFORM_H
#define MORVANE_PLATFORM_FAKE_FAKE_PLATFORM_H

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/hostview/host_view.h"
#include "platform/pc/video_buffer.h"
#include "platform/platform.h"

namespace fake {

struct Key {
  platform::KeyStatus status;
  uint8_t code;
};

// Which file and directory operations a fault hits.
struct Fault {
  enum class Kind : uint8_t {
    kNone,
    kError,       // the operation fails with `error`
    kShortWrite,  // a write stores half of its bytes and reports success
  };
  Kind kind = Kind::kNone;
  // 1-based number of the file or directory operation that fails first.
  uint32_t at = 0;
  // When set, every operation from `at` on fails, not only that one.
  bool lasting = false;
  platform::DosError error = platform::kAccessDenied;
};

class FakePlatform final : public platform::Platform {
 public:
  explicit FakePlatform(std::vector<hostview::Drive> drives);
  ~FakePlatform() = default;

  // --- What the test sets up.
  std::vector<std::string> args{"C:\\MORVANE.COM"};  // args[0]: own path
  std::deque<Key> keys;                              // when empty, the input has ended
  bool slash_separates = true;
  bool host_options = true;
  // False gives Replace the DOS rule: an existing target makes it fail.
  bool replace_overwrites = true;
  bool allocation_fails = false;
  Fault fault;
  // Runs before each Open with the host path it names: a test's way to
  // change a file between its listing and its copy.
  std::function<void(const std::string& host_path)> before_open;

  // --- What the test reads back.
  pc::VideoBuffer video;
  std::vector<std::string> scrolled_rows;  // rows pushed off the top, as CP437 text
  std::string stdout_text;
  std::string teletype_text;
  uint32_t file_ops = 0;          // file and directory operations so far
  uint32_t set_cursor_calls = 0;  // hardware cursor placements so far
  int exit_code = -1;

  hostview::HostView& Fs() { return fs_; }

  // Queues typed text as keys, "\r" for Enter.
  void Type(const std::string& text);

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle) override;
  platform::DosError Create(const Str255& path, platform::FileHandle* handle) override;
  platform::DosError CreateNew(const Str255& path, platform::FileHandle* handle) override;
  platform::DosError Read(platform::FileHandle handle, void* buffer, uint16_t count,
                          uint16_t* got) override;
  platform::DosError Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                           uint16_t* written) override;
  platform::DosError Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                          int32_t* position) override;
  platform::DosError Close(platform::FileHandle handle) override;
  platform::DosError Commit(platform::FileHandle handle) override;
  platform::DosError Delete(const Str255& path) override;
  platform::DosError Replace(const Str255& from, const Str255& to) override;
  platform::DosError GetCurrentDir(Str255* path) override;
  platform::DosError ChangeDir(const Str255& path) override;
  platform::DosError MakeDir(const Str255& path) override;
  platform::DosError GetAttributes(const Str255& path, uint8_t* attr) override;
  platform::DosError FindFirst(const Str255& mask, uint8_t attr_mask,
                               platform::FindEntry* entry) override;
  platform::DosError FindNext(platform::FindEntry* entry) override;
  platform::DosError FullPath(const Str255& path, Str255* full) override;
  platform::DosError SameFile(const Str255& path, platform::FileHandle handle, bool* same) override;
  bool ReplaceOverwrites() override { return replace_overwrites; }
  bool SlashSeparates() override { return slash_separates; }
  bool HostOptions() override { return host_options; }

  uint8_t ArgCount() override;
  bool Arg(uint8_t index, Str255* text) override;
  void* Allocate(uint16_t size) override;
  void Free(void* block) override;
  void StdOut(const char* text, uint16_t count) override;
  [[noreturn]] void Exit(uint8_t code) override;

  uint8_t BiosModeByte() override { return video.Mode(); }
  uint8_t GetVideoMode() override { return video.Mode(); }
  void SelectDisplayPage(uint8_t page) override { video.SelectDisplayPage(page); }
  void SetCursor(uint8_t page, uint8_t col, uint8_t row) override {
    ++set_cursor_calls;
    video.SetCursor(page, col, row);
  }
  void GetCursor(uint8_t* col, uint8_t* row) override {
    *col = video.CursorCol();
    *row = video.CursorRow();
  }
  void SetTextMode(uint8_t mode) override { video.SetMode(mode); }
  platform::TextWindow GetTextWindow() override { return video.Window(); }
  void StoreCell(uint16_t, uint16_t offset, uint16_t cell) override { video.Store(offset, cell); }
  uint16_t LoadCell(uint16_t, uint16_t offset) override { return video.Load(offset); }
  void FillCells(uint16_t, uint16_t offset, uint16_t count, uint16_t cell) override {
    video.Fill(offset, count, cell);
  }
  void MoveCells(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) override;

  platform::KeyStatus GetKey(uint8_t* code) override;
  bool KeyWaiting() override { return !keys.empty(); }
  void Teletype(const char* text, uint16_t count) override;

  // Runs the whole program with this backend; returns its exit code.
  int Run();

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
  // Counts one file or directory operation and tells whether it must fail.
  bool Faulted(platform::DosError* err);

  hostview::HostView fs_;
  void* exit_jump_ = nullptr;
  int allocations_ = 0;
};

// A folder that lives as long as the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Sub(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Small file helpers for tests.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);

}  // namespace fake

#endif  // MORVANE_PLATFORM_FAKE_FAKE_PLATFORM_H
