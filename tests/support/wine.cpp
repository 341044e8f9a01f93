/*
 * Makes a Wine prefix in a child process and runs Windows programs in it. The constructor forks
 * wineboot and returns at once; Ready() collects its exit status and has to succeed before
 * RunOnTerminal() is of use. boot_status_ stays negative until wineboot has been waited for, which
 * lets Ready() and the destructor share that one wait.
 */
#include "support/wine.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/host_files.h"

namespace support {

namespace fs = std::filesystem;

std::string WineSession::FindWine() {
  const std::string found = FindOnPath("wine64");
  if (!found.empty()) return found;
  return access("/usr/lib/wine/wine64", X_OK) == 0 ? "/usr/lib/wine/wine64" : "";
}

// Called only in forked children, so the test's own environment stays as it was.
void WineSession::SetEnvironment() const {
  setenv("WINEPREFIX", dir_.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  // No window, and no offer to install Mono or Gecko.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // The empty value after '=' disables both libraries.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

WineSession::WineSession(std::string dir) : dir_(std::move(dir)), wine_(FindWine()) {
  if (wine_.empty()) return;
  boot_ = fork();
  if (boot_ == 0) {
    SetEnvironment();
    execl(wine_.c_str(), wine_.c_str(), "wineboot", "--init", static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit skips the exit handlers and stream buffers inherited
    // from the test process.
    _exit(127);
  }
}

WineSession::~WineSession() {
  // wineboot must have ended before its folder is removed.
  if (boot_ > 0 && boot_status_ < 0) waitpid(boot_, &boot_status_, 0);
  if (!wine_.empty()) {
    // The prefix's server goes first, so that nothing writes there any more.
    const std::string server = fs::path(wine_).parent_path() / "wineserver";
    const pid_t pid = fork();
    if (pid == 0) {
      SetEnvironment();
      execl(server.c_str(), server.c_str(), "-k", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
  if (getenv("MORVANE_KEEP_CONFORMANCE") != nullptr) return;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

bool WineSession::Ready(std::string* problem) {
  if (wine_.empty()) {
    *problem = "wine64 is not installed";
    return false;
  }
  if (boot_ < 0) {
    *problem = "wineboot could not be started";
    return false;
  }
  if (boot_status_ < 0) waitpid(boot_, &boot_status_, 0);
  // An exit code of 0 is not enough: drive_c must exist too.
  if (!WIFEXITED(boot_status_) || WEXITSTATUS(boot_status_) != 0 || !fs::is_directory(DriveC())) {
    *problem = "wineboot could not make the prefix " + dir_;
    return false;
  }
  return true;
}

int WineSession::RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                               int timeout_seconds) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    SetEnvironment();
    setenv("TERM", "xterm", 1);
    std::vector<std::string> all = {wine_};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of `all`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(wine_.c_str(), argv.data());
    _exit(127);
  }
  // What Wine draws on the terminal is read and dropped, so that it never
  // waits for the terminal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  for (;;) {
    struct pollfd p {
      master, POLLIN, 0
    };
    // The 50 ms limit lets the exit and deadline checks below run even while the program prints
    // nothing.
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      // On Linux the read fails once no process holds the other end of the terminal open.
      if (read(master, buf, sizeof buf) < 0 && waitpid(pid, &status, WNOHANG) == pid) break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, so that no zombie is left.
      waitpid(pid, &status, 0);
      close(master);
      return -1;
    }
  }
  close(master);
  // A program ended by a signal also gives -1, as a timeout does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace support
