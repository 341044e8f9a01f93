// Whole-program runs on a scratch drive with every promise checked that a run
// over an arbitrary library must keep, shared by the fuzz harnesses and the
// corrupt-library tests (so that an input a fuzzer finds becomes a test).
#ifndef MORVANE_TESTS_SUPPORT_CHECKED_RUN_H
#define MORVANE_TESTS_SUPPORT_CHECKED_RUN_H

#include <string>

namespace support {

struct ScratchResult {
  int exit_code = -1;
  // Empty when every promise held; otherwise what broke.
  std::string fault;
};

// Writes `library` as C:\LIB.TFL on a drive over `root` (an empty folder),
// runs "LIB.TFL OUT -x", and checks: a system exit code, the library
// untouched, nothing written outside C:\OUT, every handle closed, and after a
// successful run exactly the members the index describes (a later entry of
// the same name wins). Leaves `root` empty again.
ScratchResult CheckedExtraction(const std::string& root, const std::string& library);

// As above; then, when the extraction succeeded and wrote anything, packs
// C:\OUT into C:\LIB2.TFL and extracts that into C:\OUT2: the packing must
// succeed and the second extraction must give the same files.
ScratchResult CheckedRoundTrip(const std::string& root, const std::string& library);

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_CHECKED_RUN_H
