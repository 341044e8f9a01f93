// One scratch folder per fuzzing process, in memory where the host has a
// RAM file system, removed when the process ends.
#ifndef MORVANE_FUZZ_SCRATCH_ROOT_H
#define MORVANE_FUZZ_SCRATCH_ROOT_H

#include <string>

const std::string& ScratchRoot();

// Reports a broken promise and ends the process, which libFuzzer records as
// a finding together with the input.
[[noreturn]] void Finding(const std::string& what);

#endif  // MORVANE_FUZZ_SCRATCH_ROOT_H
