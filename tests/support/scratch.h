// A scratch folder of a test's own: made fresh, made one way, and gone with
// everything in it (read-only entries included; links are removed, never
// followed) when the object goes. A folder that cannot be made ends the
// test program: nothing a test did there would mean anything.
#ifndef MORVANE_TESTS_SUPPORT_SCRATCH_H
#define MORVANE_TESTS_SUPPORT_SCRATCH_H

#include <string>

namespace support {

class Scratch {
 public:
#ifdef _WIN32
  // A folder of the process's own in the system's temporary folder.
  Scratch();
#else
  // `prefix` and six random characters, e.g. prefix "/tmp/morvane-create_".
  // The prefix ends in '_' or '.': the program reads "-x" or "-r" anywhere
  // in an argument, so a random letter right after a '-' could change what
  // a run does.
  explicit Scratch(const std::string& prefix = "/tmp/morvane-test_");
  // A folder in `base` named with eight upper-case letters and digits, the
  // first ones `tag`, that no other entry of `base` spells in any case: a
  // folder a DOS program can name as it is.
  struct DosName {};
  Scratch(DosName, const std::string& base, const std::string& tag);
#endif
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // The folder's path; on Windows in UTF-8.
  const std::string& path() const { return path_; }
#ifdef _WIN32
  // The folder's path as Win32 takes it.
  const std::wstring& wide_path() const { return wide_; }
#endif
  std::string Sub(const std::string& rel) const;
#ifndef _WIN32
  // The folder as the Linux program shows it.
  std::string Dos() const;
#endif
  // Leaves the folder and what it holds in place at the end, for a look
  // after a failure.
  void Keep() { keep_ = true; }

 private:
  std::string path_;
#ifdef _WIN32
  std::wstring wide_;
#endif
  bool keep_ = false;
};

#ifndef _WIN32
// Removes `path` and everything below it as a scratch folder goes.
void RemoveTree(const std::string& path);

// Where a test's many small files cost least: a RAM file system when the
// host has one, else /tmp.
std::string FastTemporaryFolder();
#endif

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_SCRATCH_H
