// The Linux column: the tests' build of the program on an 80x25
// pseudo-terminal in the scenario's folder, the keys through a pipe, its text
// page left in a file (MORVANE_SCREEN_DUMP); a break as SIGINT once the
// first prompt shows, or right before the n-th write.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/runs.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/utf8.h"
#include "util/dos_rules.h"

namespace conformance {

using support::ReadFile;

// The Linux program on an 80x25 pseudo-terminal, keys from a pipe. With a
// break, the keys' pipe stays open and SIGINT comes once the first prompt
// is on the screen.
Outcome RunLinux(const std::string& program, const Scenario& sc, const std::string& cwd,
                 const std::string& dump, const std::string& drive_root) {
  Outcome o;
  int in[2];
  if (pipe(in) != 0) {
    o.problem = "pipe";
    return o;
  }
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    o.problem = "forkpty";
    return o;
  }
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("MORVANE_SCREEN_DUMP", dump.c_str(), 1);
    // The grid, as DOS draws it, whatever terminal CI runs under.
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    if (sc.break_at_write != 0) {
      setenv("MORVANE_PAUSE", ("write:" + std::to_string(sc.break_at_write)).c_str(), 1);
    }
    if (sc.disk != Disk::kFolder) {
      setenv("MORVANE_TEST_DRIVE", (std::string(1, sc.Drive()) + "=" + drive_root).c_str(), 1);
    }
    if (sc.file_limit != 0) {
      // A write past the limit is cut short, as on a full disk, instead of
      // ending the program.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit {
        static_cast<rlim_t>(sc.file_limit), static_cast<rlim_t>(sc.file_limit)
      };
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<std::string> args = {program};
    args.insert(args.end(), sc.args.begin(), sc.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  bool wants_break = false;
  for (const Key& k : sc.keys) wants_break |= k.brk;
  const std::string keys = LinuxKeys(sc.keys);
  if (!keys.empty() &&
      write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    o.problem = "writing the keys";
  }
  if (!wants_break) close(in[1]);
  std::string output;
  bool broke = false;
  int status = 0;
  bool exited = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exited) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) output.append(buf, static_cast<size_t>(n));
    }
    if (wants_break && !broke && output.find("description:") != std::string::npos) {
      kill(pid, SIGINT);
      broke = true;
    }
    exited = waitpid(pid, &status, WNOHANG | WUNTRACED) == pid;
    if (exited && WIFSTOPPED(status)) {
      // Stopped at the write: the break comes, then the write.
      kill(pid, SIGINT);
      kill(pid, SIGCONT);
      exited = false;
    }
    if (!exited && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.problem = "the Linux run timed out";
      exited = true;
    }
  }
  if (wants_break) close(in[1]);
  close(master);
  if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
  o.screen = ReadFile(dump);
  return o;
}

}  // namespace conformance
