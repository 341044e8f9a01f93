#include "support/scratch.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace support {

namespace fs = std::filesystem;

Scratch::Scratch(const std::string& prefix) {
  const char last = prefix.empty() ? '\0' : prefix.back();
  if (last != '_' && last != '.') return;
  std::vector<char> templ(prefix.begin(), prefix.end());
  templ.insert(templ.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
  if (mkdtemp(templ.data()) != nullptr) path_ = templ.data();
}

Scratch::~Scratch() {
  if (path_.empty()) return;
  std::error_code ec;
  // A folder is made writable before the walk goes into it; links are left
  // alone, so nothing outside the folder changes.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) chmod(it->path().c_str(), it->is_directory(ec) ? 0755 : 0644);
  }
  fs::remove_all(path_, ec);
}

std::string Scratch::Dos() const { return DosFormOf(path_); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

Result RunIn(const Scratch& s, std::vector<std::string> args, std::optional<std::string> input) {
  RunOptions o;
  o.args = std::move(args);
  o.cwd = s.path();
  o.stdin_bytes = std::move(input);
  return RunProgram(o);
}

}  // namespace support
