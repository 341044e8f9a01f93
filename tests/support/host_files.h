// Files, folders and programs on the host, as tests set them up and read
// them back: one writer, one reader, one snapshot of a folder tree.
#ifndef MORVANE_TESTS_SUPPORT_HOST_FILES_H
#define MORVANE_TESTS_SUPPORT_HOST_FILES_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace support {

// Writes `bytes` to `path`, replacing what was there, with the folders above
// it made first. A file that cannot be written ends the test program: what
// the test goes on to check would mean nothing.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Whether anything, a dangling link included, stands at `path`.
bool Exists(const std::filesystem::path& path);
void MakeDirs(const std::filesystem::path& path);

// Every entry below `root`: relative path to content; directories end in
// "/" and have no content; other non-regular entries read as "<special>".
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& root);
// The entries that differ between two snapshots, as a readable list: "+"
// for a new one, "~" for a changed one, "-" for one gone.
std::vector<std::string> Changed(const Tree& before, const Tree& after);

#ifndef _WIN32
// The first executable of that name on PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// A host path in the DOS form the Linux program shows for it: "C:" and the
// real (symbolic links resolved) absolute path, slashes as backslashes, a
// to z in upper case.
std::string DosFormOf(const std::string& host_path);
#endif

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_HOST_FILES_H
