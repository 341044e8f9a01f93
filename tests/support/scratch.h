// A scratch folder of a test's own, gone with everything in it when the
// object goes, read-only entries included.
#ifndef MORVANE_TESTS_SUPPORT_SCRATCH_H
#define MORVANE_TESTS_SUPPORT_SCRATCH_H

#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace support {

class Scratch {
 public:
  // Makes the folder `prefix` + six random characters, e.g. prefix
  // "/tmp/morvane-create_". The prefix ends in '_' or '.': the program reads
  // "-x" or "-r" anywhere in an argument, so a random letter right after a
  // '-' could change what a run does. path() is empty when no folder could
  // be made.
  explicit Scratch(const std::string& prefix);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string Sub(const std::string& rel) const { return path_ + "/" + rel; }
  // The folder as the program shows it.
  std::string Dos() const;

 private:
  std::string path_;
};

// Writes `bytes` to `path`, making the folders above it first.
void WriteFile(const std::string& path, const std::string& bytes);

// Runs the program with `s` as its working directory and `input` (if any)
// as its standard input.
Result RunIn(const Scratch& s, std::vector<std::string> args,
             std::optional<std::string> input = std::nullopt);

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_SCRATCH_H
