#include "scratch_root.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace {

std::string MakeRoot() {
  // A script that runs the harness names the place, so that it can clean up
  // after a finding, which ends the process without destructors.
  const char* given = getenv("MORVANE_FUZZ_SCRATCH");
  std::string base = given != nullptr ? given : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string templ = base + "/morvane-fuzz_XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  return templ;
}

struct Root {
  std::string path = MakeRoot();
  ~Root() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& ScratchRoot() {
  static Root root;
  return root.path;
}

void Finding(const std::string& what) {
  fprintf(stderr, "\n*** broken promise: %s\n", what.c_str());
  abort();
}
