// DOSBox-X, the second DOS of the conformance table: the wasm build of the
// npm package "emulators", run headless under node by dosboxx_run.js. Unlike
// DOSBox 0.74 it opens host files whose names hold codes above 127 (it
// spells the host's UTF-8 names in code page 437, and makes a new name in
// UTF-8), so the scenarios with such names run there.
//
// It sees no host folder: the files are loaded into the emulator's memory,
// the batch runs, and everything is written back to a host folder.
#ifndef MORVANE_TESTS_DOS_DOSBOXX_RUNNER_H
#define MORVANE_TESTS_DOS_DOSBOXX_RUNNER_H

#include <string>
#include <vector>

namespace dosboxx {

// What a run needs and does not find (node, the package), with how to get
// it; "" when everything is there.
std::string Missing();

struct Run {
  int status = -1;  // the driver's: 0 when the batch ended, 2 on a timeout
  double seconds = 0;
  std::string log;  // the DOS shell's output and the driver's complaints
};

// Loads what the host folder `folder` holds into DOSBox-X at C:\ + `at`
// (DOS names, "\" between them), runs `lines` there as one batch file, and
// writes all that lies below C:\ + `at` afterwards to the host folder
// `out`, once the batch has ended or `timeout_seconds` have passed.
// `folder` gains the batch file and the stand-ins of its empty folders.
Run RunBatch(const std::string& folder, const std::string& at,
             const std::vector<std::string>& lines, const std::string& out, int timeout_seconds);

}  // namespace dosboxx

#endif  // MORVANE_TESTS_DOS_DOSBOXX_RUNNER_H
