#include "scratch_root.h"

#include <stdio.h>
#include <stdlib.h>

#include "support/scratch.h"

const std::string& ScratchRoot() {
  // A script that runs the harness names the place, so that it can clean up
  // after a finding, which ends the process without destructors.
  const char* given = getenv("MORVANE_FUZZ_SCRATCH");
  static const support::Scratch root(
      (given != nullptr ? std::string(given) : support::FastTemporaryFolder()) + "/morvane-fuzz_");
  return root.path();
}

void Finding(const std::string& what) {
  fprintf(stderr, "\n*** broken promise: %s\n", what.c_str());
  abort();
}
