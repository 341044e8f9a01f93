/*
 * Runs the whole program in-process for a test. Run installs the object as platform::g_platform
 * and calls MorvaneMain, and Exit jumps back into Run with the exit code. File and directory calls
 * pass one shared counter, where a planned fault may stop them, and then go to fs_. Screen calls
 * change video, whose rows are later read back as text.
 */
#include "platform/fake/fake_platform.h"

#include <setjmp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tool/driver.h"

namespace fake {

using platform::DosError;

FakePlatform::FakePlatform(std::vector<hostview::Drive> drives) : fs_(std::move(drives)) {}

// The count moves before the fault kind is looked at, so a run without a fault still leaves its
// total in file_ops.
bool FakePlatform::Faulted(DosError* err) {
  ++file_ops;
  if (fault.kind != Fault::Kind::kError) return false;
  // With at = 3, only the third operation fails; with lasting set, the third and all later ones
  // do. The test for at != 0 keeps a lasting fault with no number from hitting everything.
  if (file_ops == fault.at || (fault.lasting && file_ops > fault.at && fault.at != 0)) {
    *err = fault.error;
    return true;
  }
  return false;
}

// Returns from the enclosing method, so it fits only methods that return DosError. It stands
// before the fs_ call, so a faulted operation never reaches the files.
#define MORVANE_FAULT_POINT    \
  do {                         \
    DosError e = 0;            \
    if (Faulted(&e)) return e; \
  } while (0)

DosError FakePlatform::Open(const Str255& path, platform::Access access,
                            platform::FileHandle* handle) {
  MORVANE_FAULT_POINT;
  // Runs after the fault point, so a faulted Open skips the hook, and before fs_.Open, which
  // therefore meets the file as the hook left it.
  if (before_open) before_open(fs_.HostPath(path));
  return fs_.Open(path, access, handle);
}
DosError FakePlatform::Create(const Str255& path, platform::FileHandle* handle) {
  MORVANE_FAULT_POINT;
  return fs_.Create(path, handle);
}
DosError FakePlatform::CreateNew(const Str255& path, platform::FileHandle* handle) {
  MORVANE_FAULT_POINT;
  return fs_.CreateNew(path, handle);
}
DosError FakePlatform::Read(platform::FileHandle handle, void* buffer, uint16_t count,
                            uint16_t* got) {
  *got = 0;
  // The byte count is already zero here, so a faulted read reports nothing read.
  MORVANE_FAULT_POINT;
  return fs_.Read(handle, buffer, count, got);
}
DosError FakePlatform::Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                             uint16_t* written) {
  *written = 0;
  // The number this write is about to get, since Faulted has not counted it yet.
  const uint32_t n = file_ops + 1;
  if (fault.kind == Fault::Kind::kShortWrite &&
      (n == fault.at || (fault.lasting && n > fault.at && fault.at != 0))) {
    // This path returns without calling Faulted, so it counts itself. A write of 513 bytes stores
    // at most 256, and one of a single byte stores none.
    ++file_ops;
    // A full disk: part of the bytes fit, and the call itself succeeds.
    return fs_.Write(handle, buffer, static_cast<uint16_t>(count / 2), written);
  }
  MORVANE_FAULT_POINT;
  return fs_.Write(handle, buffer, count, written);
}
DosError FakePlatform::Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                            int32_t* position) {
  MORVANE_FAULT_POINT;
  return fs_.Seek(handle, from, offset, position);
}
DosError FakePlatform::Close(platform::FileHandle handle) {
  DosError e = 0;
  if (Faulted(&e)) {
    // A failing close still gives the handle back, as DOS does.
    fs_.Close(handle);
    return e;
  }
  return fs_.Close(handle);
}
DosError FakePlatform::Commit(platform::FileHandle handle) {
  MORVANE_FAULT_POINT;
  return fs_.Commit(handle);
}
DosError FakePlatform::Delete(const Str255& path) {
  MORVANE_FAULT_POINT;
  return fs_.Delete(path);
}
DosError FakePlatform::Replace(const Str255& from, const Str255& to) {
  MORVANE_FAULT_POINT;
  // The check below asks fs_ directly, so a whole Replace counts as one operation.
  uint8_t attr = 0;
  // DOS renames only to a name that is free.
  if (!replace_overwrites && fs_.GetAttributes(to, &attr) == platform::kOk) {
    return platform::kAccessDenied;
  }
  return fs_.Replace(from, to);
}
DosError FakePlatform::GetCurrentDir(Str255* path) {
  MORVANE_FAULT_POINT;
  return fs_.GetCurrentDir(path);
}
DosError FakePlatform::ChangeDir(const Str255& path) {
  MORVANE_FAULT_POINT;
  return fs_.ChangeDir(path);
}
DosError FakePlatform::MakeDir(const Str255& path) {
  MORVANE_FAULT_POINT;
  return fs_.MakeDir(path);
}
DosError FakePlatform::GetAttributes(const Str255& path, uint8_t* attr) {
  *attr = 0;
  MORVANE_FAULT_POINT;
  return fs_.GetAttributes(path, attr);
}
DosError FakePlatform::FindFirst(const Str255& mask, uint8_t attr_mask,
                                 platform::FindEntry* entry) {
  MORVANE_FAULT_POINT;
  return fs_.FindFirst(mask, attr_mask, entry);
}
DosError FakePlatform::FindNext(platform::FindEntry* entry) {
  MORVANE_FAULT_POINT;
  return fs_.FindNext(entry);
}
DosError FakePlatform::FullPath(const Str255& path, Str255* full) {
  MORVANE_FAULT_POINT;
  return fs_.FullPath(path, full);
}
DosError FakePlatform::SameFile(const Str255& path, platform::FileHandle handle, bool* same) {
  *same = false;
  MORVANE_FAULT_POINT;
  return fs_.SameFile(path, handle, same);
}

#undef MORVANE_FAULT_POINT

// Leaves out args[0], the program's own path, which must therefore stay in the list.
uint8_t FakePlatform::ArgCount() { return static_cast<uint8_t>(args.size() - 1); }

// An index past the end gives empty text and true; false means the argument was cut. One of 300
// characters yields its first 255 and false.
bool FakePlatform::Arg(uint8_t index, Str255* text) {
  text->Clear();
  if (index >= args.size()) return true;
  const std::string& a = args[index];
  text->Assign(a.data(), static_cast<uint16_t>(a.size() > 255 ? 255 : a.size()));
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
  // No jump target means no Run is active, so there is nowhere to return to.
  if (exit_jump_ == nullptr) abort();
  // The jump runs no destructors, so no object that needs one may be live between Run and this
  // call.
  longjmp(*static_cast<jmp_buf*>(exit_jump_), 1);
}

void FakePlatform::MoveCells(uint16_t, uint16_t to, uint16_t from, uint16_t count) {
  // A move over the top row of page 0 is a scroll: keep what leaves.
  if (to == 0 && from == 160) scrolled_rows.push_back(Row(0));
  video.Move(to, from, count);
}

platform::KeyStatus FakePlatform::GetKey(uint8_t* code) {
  *code = 0;
  if (keys.empty()) return platform::KeyStatus::kEndOfInput;
  // Copied, because pop_front destroys the element.
  const Key k = keys.front();
  keys.pop_front();
  *code = k.code;
  return k.status;
}

void FakePlatform::Teletype(const char* text, uint16_t count) { teletype_text.append(text, count); }

void FakePlatform::Type(const std::string& text) {
  for (char c : text) keys.push_back(Key{platform::KeyStatus::kKey, static_cast<uint8_t>(c)});
}

// Counters, captured text and scrolled rows are not reset, so a second run adds to them and
// fault.at keeps counting from the first.
int FakePlatform::Run() {
  jmp_buf jump;
  exit_jump_ = &jump;
  platform::Platform* previous = platform::g_platform;
  platform::g_platform = this;
  // Files a test made between runs must be seen as they are now.
  fs_.ForgetListings();
  // Zero on the direct call; Exit's longjmp comes back here with 1, which skips MorvaneMain and
  // goes on to the clean-up.
  if (setjmp(jump) == 0) {
    MorvaneMain();
  }
  platform::g_platform = previous;
  // The jump buffer dies with this frame, so the pointer must not outlive it.
  exit_jump_ = nullptr;
  return exit_code;
}

std::string FakePlatform::Row(int row) const {
  std::string line;
  for (uint16_t col = 0; col < pc::VideoBuffer::kColumns; ++col) {
    // The low byte of a cell is the character, the high byte its attribute: 0x0741 gives "A".
    line += static_cast<char>(video.Cell(col, static_cast<uint16_t>(row)) & 0xFF);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Only empty rows at the end go; those between written rows stay, so row positions hold.
std::vector<std::string> FakePlatform::Transcript() const {
  std::vector<std::string> rows = scrolled_rows;
  for (int r = 0; r < pc::VideoBuffer::kRows; ++r) rows.push_back(Row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TempDir::TempDir() {
  char templ[] = "/tmp/morvane-test_XXXXXX";
  const char* p = mkdtemp(templ);
  path_ = p != nullptr ? p : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only entries below must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // chmod follows links, so a link here could change a file outside the folder.
    if (it->is_symlink(ec)) continue;
    // A directory gets its rights before the iterator steps into it.
    chmod(it->path().c_str(), it->is_directory(ec) ? 0755 : 0644);
  }
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty string, like an empty file; Exists tells them
// apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// lstat looks at the link itself, so a link with a missing target still exists.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

}  // namespace fake
