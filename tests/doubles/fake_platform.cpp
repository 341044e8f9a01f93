/*
 * Answers the program's platform calls from fields a test sets beforehand, and stores what the
 * program does in other fields for the test to read. File calls go on to the host view after a
 * hook or a check, while arguments, keys and memory are served here. The screen is the sink of its
 * own transcript helper: a one-row scroll hands the leaving row to LineEnd, and Transcript later
 * puts those rows above the ones still on screen. Exit records the code before it leaves through
 * EndRun.
 */
#include "doubles/fake_platform.h"

#include <stdlib.h>

#include <utility>

#include "doubles/in_process.h"

namespace doubles {

FakePlatform::FakePlatform(std::vector<hostview::Drive> drives)
    : VideoPlatform(std::move(drives)) {}

platform::DosError FakePlatform::Open(const Str255& path, platform::Access access,
                                      platform::FileHandle* handle) {
  if (before_open) before_open(View().HostPath(path));
  return HostViewPlatform::Open(path, access, handle);
}

platform::DosError FakePlatform::Replace(const Str255& from, const Str255& to) {
  uint8_t attr = 0;
  // DOS renames only to a name that is free.
  if (!replace_overwrites && View().GetAttributes(to, &attr) == platform::kOk) {
    return platform::kAccessDenied;
  }
  return HostViewPlatform::Replace(from, to);
}

platform::DosError FakePlatform::ReplaceUnsynced(const Str255& from, const Str255& to) {
  uint8_t attr = 0;
  // Only the return value counts: success means the target name is taken, and `attr` is thrown
  // away.
  if (!replace_overwrites && View().GetAttributes(to, &attr) == platform::kOk) {
    return platform::kAccessDenied;
  }
  return HostViewPlatform::ReplaceUnsynced(from, to);
}

// `args` must keep its own-path entry, which is not counted: with that entry alone the result is
// 0.
uint8_t FakePlatform::ArgCount() { return static_cast<uint8_t>(args.size() - 1); }

bool FakePlatform::Arg(uint8_t index, Str255* text) {
  text->Clear();
  if (index >= args.size()) return true;
  const std::string& a = args[index];
  text->Assign(a.data(), static_cast<uint16_t>(a.size() > 255 ? 255 : a.size()));
  // False reports a cut: an argument of 300 characters gives its first 255 and false, while an
  // index past the end gives empty text and true.
  return a.size() <= 255;
}

void* FakePlatform::Allocate(uint16_t size) {
  if (allocation_fails) return nullptr;
  ++allocations_;
  return malloc(size);
}

void FakePlatform::Free(void* block) {
  if (block != nullptr) --allocations_;
  free(block);
}

void FakePlatform::StdOut(const char* text, uint16_t count) { stdout_text.append(text, count); }

void FakePlatform::Exit(uint8_t code) {
  exit_code = code;
  // Files a test makes between two runs must be seen as they are then.
  View().ForgetListings();
  EndRun(code);
}

void FakeScreen::MoveCells(uint16_t, uint16_t to, uint16_t from, uint16_t count) {
  // A move over the top row of page 0 is a scroll: keep what leaves.
  if (to == 0 && from == 160) scrolled_.ScrolledOff();
  // The transcript has to take the top row before this move overwrites it.
  buffer_.Move(to, from, count);
}

void FakeScreen::LineEnd() {
  scrolled_rows.push_back(row_);
  row_.clear();
}

platform::KeyStatus FakePlatform::GetKey(uint8_t* code) {
  *code = 0;
  if (keys.empty()) return platform::KeyStatus::kEndOfInput;
  const Key k = keys.front();
  keys.pop_front();
  *code = k.code;
  return k.status;
}

void FakePlatform::Type(const std::string& text) {
  for (char c : text) keys.push_back(Key{platform::KeyStatus::kKey, static_cast<uint8_t>(c)});
}

std::string FakePlatform::Row(int row) const {
  std::string line;
  for (uint16_t col = 0; col < pc::VideoBuffer::kColumns; ++col) {
    line += static_cast<char>(video.Cell(col, static_cast<uint16_t>(row)) & 0xFF);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::vector<std::string> FakePlatform::Transcript() const {
  std::vector<std::string> rows = scrolled_rows;
  for (int r = 0; r < pc::VideoBuffer::kRows; ++r) rows.push_back(Row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace doubles
