/*
 * Starts a child with its output, and if asked its input, on pipes, then serves those pipes, the
 * deadline and any requested signal or pause from a single poll loop. Arguments and environment
 * are laid out before the fork, the child arranges its own descriptors, folder and user before the
 * exec, and the parent collects the exit status once both output pipes have ended. The smaller
 * helpers either fill in a RunOptions for that run or turn its Result into lines and messages.
 */
#include "support/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "support/host_files.h"
#include "support/scratch.h"

extern char** environ;

namespace support {

namespace {

// The monotonic clock keeps a deadline in place when the system time is changed. 5 s and
// 250,000,000 ns give 5250.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& entry) {
    const std::string key = entry.substr(0, entry.find('='));
    for (const auto& kv : options.env) {
      if (kv.first == key) return true;
    }
    for (const auto& name : options.unset_env) {
      if (name == key) return true;
    }
    return false;
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  // Inherited entries of the same name were left out above, so the child does not see both an old
  // and a new value.
  for (const auto& kv : options.env) env.push_back(kv.first + "=" + kv.second);
  return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged until execve has used them.
// The null at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (auto& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Whether the process is stopped (by a signal), read from /proc without
// waiting for it, so that its exit is still there to be collected.
bool Stopped(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  // The command name stands in parentheses and may itself hold spaces or ")", so the state letter
  // is looked for after the last one: in "12 (a) b) T 1" it is T. T is a stop by a signal, t a
  // stop under a tracer.
  const char* end = strrchr(buf, ')');
  return end != nullptr && end[1] == ' ' && (end[2] == 'T' || end[2] == 't');
}

}  // namespace

// "a\n\nb\n" gives "a", "" and "b"; empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string LastLine(const Result& r) {
  std::string line;
  for (const std::string& l : r.lines) line = line.size() == 80 ? line + l : l;
  return line;
}

std::string Show(const Result& r) {
  return "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
}

// Being on PATH is not enough, so a trial run traces `true`: strace passes on the exit code of
// what it traced, and 0 means that tracing worked. `why` must not be null, as it is written on
// either failure.
std::string UsableStrace(std::string* why) {
  const std::string strace = FindOnPath("strace");
  if (strace.empty()) {
    *why = "strace is not on PATH";
    return strace;
  }
  RunOptions probe;
  probe.program = strace;
  probe.args = {"-o", "/dev/null", "true"};
  if (RunProgram(probe).exit_code != 0) {
    *why = "ptrace is not permitted here";
    return std::string();
  }
  return strace;
}

Result RunIn(const Scratch& s, std::vector<std::string> args, std::optional<std::string> input) {
  RunOptions o;
  o.args = std::move(args);
  o.cwd = s.path();
  // No input means /dev/null, while an empty string means a pipe that is closed at once.
  o.stdin_bytes = std::move(input);
  return RunProgram(o);
}

Result RunProgram(std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return RunProgram(options);
}

Result RunProgram(const RunOptions& options) {
  Result result;
  // A child that stops reading its input must not kill the test.
  signal(SIGPIPE, SIG_IGN);

  // Everything that allocates is done before the fork, since the child may not allocate between
  // fork and exec.
  std::vector<std::string> argv_texts{options.program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  RunOptions with_pause = options;
  if (!options.pause_at.empty()) with_pause.env.emplace_back("MORVANE_PAUSE", options.pause_at);
  std::vector<std::string> env_texts = ChildEnvironment(with_pause);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  // Close-on-exec keeps the pipes' original ends out of the program. If the child kept the writing
  // end of its own input pipe, it would never meet the end of its input.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }
  const bool feed = options.stdin_bytes.has_value();
  if (feed && pipe2(in_pipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    int in = feed ? in_pipe[0] : open("/dev/null", O_RDONLY);
    // The copies dup2 makes do not carry close-on-exec, so these three survive the exec. Exit code
    // 126 marks a failed set-up, 127 below a program that could not be started.
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out_pipe[1], STDOUT_FILENO) < 0 ||
        dup2(err_pipe[1], STDERR_FILENO) < 0) {
      _exit(126);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The child has to be inside the folder before removing it, or the chdir would fail.
    if (options.remove_cwd && rmdir(options.cwd.c_str()) != 0) _exit(126);
    // A test leaves no core files behind, whatever signal ends the child.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The group goes first: once the user is no longer root, changing the group would be refused.
    if (options.gid >= 0 && setresgid(options.gid, options.gid, options.gid) != 0) _exit(126);
    if (options.uid >= 0 && setresuid(options.uid, options.uid, options.uid) != 0) _exit(126);
    // This comes after the dup2 calls, which would otherwise open 0, 1 and 2 again.
    for (int fd : options.closed_fds) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a writing end, its reads would never report the end and the loop below
  // would run into the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (feed) close(in_pipe[0]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (feed) close(in_pipe[1]);
    result.err = "fork failed";
    return result;
  }

  int in_fd = feed ? in_pipe[1] : -1;
  size_t in_done = 0;
  int held_in = -1;  // the pipe kept open after its bytes, when asked
  if (in_fd >= 0) {
    // A blocking write to a child that does not read would hold up both the draining of its output
    // and the deadline.
    SetNonBlocking(in_fd);
    // With no bytes to send there is nothing to poll for: the pipe is closed now, so that the
    // child meets the end, or set aside when it is to be held open.
    if (options.stdin_bytes->empty()) {
      if (options.hold_stdin) held_in = in_fd;
      in_fd = -1;
      if (held_in < 0) close(in_pipe[1]);
    }
  }
  bool signalled = false;
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  const long long deadline = NowMs() + static_cast<long long>(options.timeout_seconds) * 1000;
  char chunk[65536];
  // Ends when both output pipes have ended, which can be before the child exits, or later if a
  // process it started still holds them.
  while (out_fd >= 0 || err_fd >= 0) {
    const long long left = deadline - NowMs();
    if (left <= 0 && !result.timed_out) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      if (in_fd >= 0) {
        close(in_fd);
        in_fd = -1;
      }
    }
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (!signalled && options.signal_when && options.signal_when()) {
      kill(pid, options.signal);
      signalled = true;
    }
    const bool awaiting_pause = options.while_paused && !result.paused && !result.timed_out;
    if (awaiting_pause && Stopped(pid)) {
      result.paused = true;
      options.while_paused();
      // A signal sent to a stopped process waits until it is continued, so sending this one before
      // SIGCONT makes it arrive as the program resumes.
      if (options.signal_while_paused != 0) kill(pid, options.signal_while_paused);
      kill(pid, SIGCONT);
    }
    // After the kill, give what is left in the pipes a moment to drain.
    int wait_ms = result.timed_out ? 1000 : static_cast<int>(left);
    // Neither `signal_when` nor a stopped child wakes poll, so the wait is cut to 5 ms while one
    // of them is being watched for; otherwise a silent child could sleep through to the deadline.
    if (((!signalled && options.signal_when) || awaiting_pause) && wait_ms > 5) wait_ms = 5;
    const int ready = poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // One second of silence after the kill ends the reading, even if another process still holds
      // a pipe open.
      if (result.timed_out) break;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // poll also reports hang-ups and errors that were not asked for, which is how the end of a
      // pipe gets to the read below.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const std::string& bytes = *options.stdin_bytes;
        const ssize_t w = write(in_fd, bytes.data() + in_done, bytes.size() - in_done);
        if (w > 0) in_done += static_cast<size_t>(w);
        // A child that has closed its input makes the write fail for good (EPIPE, as SIGPIPE is
        // ignored); the rest counts as sent, so the pipe is dropped.
        if (w < 0 && errno != EAGAIN && errno != EINTR) in_done = bytes.size();
        if (in_done >= bytes.size()) {
          if (options.hold_stdin) {
            held_in = in_fd;
          } else {
            close(in_fd);
          }
          in_fd = -1;
        }
        continue;
      }
      const ssize_t r = read(fds[i].fd, chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (r > 0) {
        sink.append(chunk, static_cast<size_t>(r));
      } else {
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  if (in_fd >= 0) close(in_fd);
  // Closed before the wait below, so a child still reading its input meets the end and can finish.
  if (held_in >= 0) close(held_in);

  int status = 0;
  while (true) {
    // After a kill the exit is certain to come, so waiting may block; otherwise the child is asked
    // after every 2 ms, to keep the deadline in force.
    const pid_t w = waitpid(pid, &status, result.timed_out ? 0 : WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      // The pipes closed but the child lives on: hold it to the deadline.
      if (NowMs() >= deadline) {
        kill(pid, SIGKILL);
        result.timed_out = true;
      } else {
        usleep(2000);
      }
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child ended by SIGKILL (9) gives 137, as a shell would report it.
    result.exit_code = 128 + WTERMSIG(status);
  }
  result.lines = SplitLines(result.out);
  return result;
}

}  // namespace support
