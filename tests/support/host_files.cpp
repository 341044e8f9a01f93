/*
 * Gives tests their host file access: writing, reading, comparing folder trees and finding
 * programs. A snapshot maps relative paths to whole contents, and two such maps are compared to
 * list what a run did. Only a failed write aborts; the other helpers turn errors into an empty or
 * partial answer.
 */
#include "support/host_files.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "util/dos_rules.h"

#ifndef _WIN32
#include <limits.h>
#include <unistd.h>
#endif

namespace support {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a late write error also shows in the stream state
  // tested next.
  out.close();
  if (!out) {
    fprintf(stderr, "cannot write %s\n", path.string().c_str());
    abort();
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void MakeDirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

Tree Snapshot(const std::string& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root, ec).string();
    // The entry itself is examined, not what it leads to, so a link is recorded as special even
    // when it points to a file or folder.
    const auto st = it->symlink_status(ec);
    if (fs::is_directory(st)) {
      tree[rel + "/"] = "";
    } else if (fs::is_regular_file(st)) {
      tree[rel] = ReadFile(it->path());
    } else {
      tree[rel] = "<special>";
    }
  }
  return tree;
}

std::vector<std::string> Changed(const Tree& before, const Tree& after) {
  std::vector<std::string> changed;
  for (const auto& [path, content] : after) {
    auto it = before.find(path);
    if (it == before.end()) {
      changed.push_back("+" + path);
    } else if (it->second != content) {
      changed.push_back("~" + path);
    }
  }
  // Entries that are gone appear in neither branch above and need a second pass; they come last in
  // the list.
  for (const auto& [path, content] : before) {
    if (after.count(path) == 0) changed.push_back("-" + path);
  }
  return changed;
}

#ifndef _WIN32
std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty PATH element, where `end` equals `start`, is skipped. For "/usr/bin:/bin" the
    // elements tried are 0 to 8 and 9 to 13, then `start` becomes 14 and the loop ends.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

std::string DosFormOf(const std::string& host_path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved is converted as it was given.
  std::string real = realpath(host_path.c_str(), buf) != nullptr ? buf : host_path;
  std::string dos = "C:";
  for (const char c : real) dos += UpperLetter(AsBackslash(c));
  return dos;
}
#endif

}  // namespace support
