#include "scratch_root.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace {

std::string MakeRoot() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string templ = base + "/morvane-fuzz-XXXXXX";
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
