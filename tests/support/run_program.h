// Runs the built program as a child process, the way a user or a script
// does, and collects what it printed.
#ifndef MORVANE_TESTS_SUPPORT_RUN_PROGRAM_H
#define MORVANE_TESTS_SUPPORT_RUN_PROGRAM_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

class Scratch;

struct Result {
  // The exit code; 128 + the signal number when a signal ended the child.
  int exit_code = -1;
  std::string out, err;
  // `out` split at "\n"; a final line end does not make an empty last line.
  std::vector<std::string> lines;
  // The timeout ran out and the child was killed.
  bool timed_out = false;
  // The child stopped at `pause_at` and `while_paused` ran.
  bool paused = false;
};

struct RunOptions {
  // Arguments after the program's own name.
  std::vector<std::string> args;
  // Working directory of the child; empty keeps the test's own.
  std::string cwd;
  // Standard input bytes, fed through a pipe; none means /dev/null.
  std::optional<std::string> stdin_bytes;
  // Added to (or replacing in) the test's environment, e.g. {"NO_COLOR", "1"}.
  std::vector<std::pair<std::string, std::string>> env;
  // Removed from the environment the child gets.
  std::vector<std::string> unset_env;
  // The child is killed (SIGKILL) after this long.
  int timeout_seconds = 20;
  // Descriptors the child starts with closed (0, 1 or 2: a script's <&-).
  std::vector<int> closed_fds;
  // The standard input pipe stays open once its bytes are written, until
  // the child ends: a prompt then waits rather than meeting the end.
  bool hold_stdin = false;
  // While the child runs, `signal` is sent to it once, the first time
  // `signal_when` holds (asked every few milliseconds).
  std::function<bool()> signal_when;
  int signal = 0;
  // A race made to happen at one moment: the program stops itself the
  // `n`th time it reaches `pause_at` ("point:n", see HostView::SetProbe);
  // `while_paused` then runs once, and the program goes on when it returns.
  // Only the tests' build of the program (MORVANE_INSTRUMENTED_BINARY,
  // tests/instrumented/main.cpp) takes the request.
  std::string pause_at;
  std::function<void()> while_paused;
  // Sent to the child while it is paused there, after `while_paused`: a
  // signal that arrives at that very moment.
  int signal_while_paused = 0;
  // The child removes its working directory `cwd` before the program
  // starts, as if another process had removed it.
  bool remove_cwd = false;
  // Run as this user and group instead of the test's own (when root).
  int uid = -1;
  int gid = -1;
  // Program to run; defaults to the built binary.
  std::string program = MORVANE_BINARY;
};

Result RunProgram(const RunOptions& options);
Result RunProgram(std::vector<std::string> args);

// The last line the program printed, joined again where the 80-column
// screen wrapped it.
std::string LastLine(const Result& r);

// Splits at "\n"; a trailing "\n" ends the last line rather than starting one.
std::vector<std::string> SplitLines(const std::string& text);

// The exit code and everything printed, for a failure message.
std::string Show(const Result& r);

// strace, when it is on PATH and may trace a child here; empty otherwise,
// with `*why` saying which.
std::string UsableStrace(std::string* why);

// Runs the program with `s` as its working directory and `input` (if any)
// as its standard input.
Result RunIn(const Scratch& s, std::vector<std::string> args,
             std::optional<std::string> input = std::nullopt);

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_RUN_PROGRAM_H
