// Windows programs under Wine for the Linux-side tests: a scratch prefix of
// the test's own (made at the start, removed at the end), headless, Wine's
// own messages off, and a program's console on a pseudo-terminal.
#ifndef MORVANE_TESTS_SUPPORT_WINE_H
#define MORVANE_TESTS_SUPPORT_WINE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

class WineSession {
 public:
  // Debian's wine64 (on the PATH or where the package puts it); empty when
  // it is not installed.
  static std::string FindWine();

  // Starts making a prefix in `dir`, which must not exist; wineboot runs
  // while the caller goes on.
  explicit WineSession(std::string dir);
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  // Waits until the prefix is made; false, with why, when it failed.
  bool Ready(std::string* problem);
  // The host folder that Wine shows as drive C:.
  std::string DriveC() const { return dir_ + "/drive_c"; }
  // Runs a Windows program (`args[0]`, a host path) with its arguments in
  // `cwd`, its console on an 80x25 pseudo-terminal; the exit code, or -1
  // when it did not end within `timeout_seconds` (it is killed then).
  int RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                    int timeout_seconds);

 private:
  void SetEnvironment() const;

  std::string dir_;
  std::string wine_;
  pid_t boot_ = -1;
  int boot_status_ = -1;
};

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_WINE_H
