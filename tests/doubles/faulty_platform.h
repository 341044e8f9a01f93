// The tests' one fault model: a wrapper around any backend that makes chosen
// file and directory operations fail (the Nth one with a DOS error, the Nth
// write short as on a full disk, or the run killed before it), once or from
// then on, and optionally a second fault in the clean-up that follows the
// first; it counts and logs every such operation on the way, faulted or
// not. Tests sweep N over every operation of a run, the way SQLite's fault
// tests do.
#ifndef MORVANE_TESTS_DOUBLES_FAULTY_PLATFORM_H
#define MORVANE_TESTS_DOUBLES_FAULTY_PLATFORM_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace doubles {

// The operations a fault can hit.
enum class Op : uint8_t {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kClose,
  kCommit,
  kDelete,
  kReplace,
  kGetCurrentDir,
  kChangeDir,
  kMakeDir,
  kGetAttributes,
  kFindFirst,
  kFindNext,
  kFullPath,
  kCreateNew,
  kSameFile,
  kRemoveDir,
};
constexpr int kOpKinds = 19;

using OpMask = uint32_t;
constexpr OpMask Bit(Op op) { return OpMask{1} << static_cast<int>(op); }
constexpr OpMask kAllOps = (OpMask{1} << kOpKinds) - 1;

const char* OpName(Op op);

struct FaultSpec {
  enum class Kind : uint8_t {
    kNone,
    kError,       // the operation fails with `error` and does nothing
    kShortWrite,  // a write stores half its bytes and reports success; later
                  // (lasting) writes store nothing: the disk is full
    kKill,        // the run ends before the operation, with no clean-up at
                  // all: a kill or a power cut (exit code kKilled)
  };
  Kind kind = Kind::kNone;
  // 1-based number, counted among the operations in `ops` (for a short write,
  // among the writes), of the operation that fails first.
  uint32_t at = 0;
  // Every counted operation from `at` on fails, not only that one.
  bool lasting = false;
  platform::DosError error = platform::kGeneralFailure;
  OpMask ops = kAllOps;
};

// The exit code of a run that a kKill fault ended.
constexpr int kKilled = -9;

struct OpRecord {
  Op op;
  std::string path;  // the path or mask the operation named, if any
  platform::DosError result;
  bool faulted;
};

class FaultyPlatform final : public platform::ForwardingPlatform {
 public:
  explicit FaultyPlatform(platform::Platform* inner) : ForwardingPlatform(inner) {}
  ~FaultyPlatform() = default;

  // --- What the test sets up.
  FaultSpec first;
  // Counted from the operation after the first fault on: a fault in what the
  // run does about the first one (the closes and the delete of a stop).
  FaultSpec second;

  // --- What the test reads back.
  uint32_t ops = 0;  // file and directory operations so far
  std::vector<OpRecord> log;
  uint32_t first_fired_at = 0;   // operation number of the first fault, 0 if none
  uint32_t second_fired_at = 0;  // likewise for the second
  int exit_code = -1;
  // Handles opened through this wrapper and not closed yet.
  const std::set<platform::FileHandle>& OpenHandles() const { return open_handles_; }
  // The log as text, one operation a line (for failure messages).
  std::string LogText() const;

  platform::DosError Open(const Str255& path, platform::Access access,
                          platform::FileHandle* handle) override;
  platform::DosError Create(const Str255& path, platform::FileHandle* handle) override;
  platform::DosError CreateNew(const Str255& path, platform::FileHandle* handle) override;
  // Counted as a Create: the member files of an extraction.
  platform::DosError CreateFresh(const Str255& path, platform::FileHandle* handle) override;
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
  // Counted as a Replace.
  platform::DosError ReplaceUnsynced(const Str255& from, const Str255& to) override;
  platform::DosError GetCurrentDir(Str255* path) override;
  platform::DosError ChangeDir(const Str255& path) override;
  platform::DosError MakeDir(const Str255& path) override;
  platform::DosError RemoveDir(const Str255& path) override;
  platform::DosError GetAttributes(const Str255& path, uint8_t* attr) override;
  platform::DosError FindFirst(const Str255& mask, uint8_t attr_mask,
                               platform::FindEntry* entry) override;
  platform::DosError FindNext(platform::FindEntry* entry) override;
  platform::DosError FullPath(const Str255& path, Str255* full) override;
  platform::DosError SameFile(const Str255& path, platform::FileHandle handle, bool* same) override;
  // In a run (RunInProcess), back to the test; the inner backend's own exit
  // is not used then.
  [[noreturn]] void Exit(uint8_t code) override;

 private:
  enum class Verdict : uint8_t { kPass, kError, kShort, kFull };

  // Counts one operation and decides what happens to it.
  Verdict Decide(Op op, platform::DosError* error);
  platform::DosError Note(Op op, const std::string& path, platform::DosError result, bool faulted);
  // An operation that opens a handle: `call` makes it, unless it is faulted.
  template <typename Call>
  platform::DosError Opening(Op op, const Str255& path, platform::FileHandle* handle, Call call);

  std::set<platform::FileHandle> open_handles_;
  uint32_t counted_first_ = 0;
  uint32_t counted_second_ = 0;
};

}  // namespace doubles

#endif  // MORVANE_TESTS_DOUBLES_FAULTY_PLATFORM_H
