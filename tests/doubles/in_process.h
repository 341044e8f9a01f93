// The one way a test runs the program in its own process: the program's
// entry with a double as the platform, and the double's Exit coming back to
// the test instead of ending the process.
#ifndef MORVANE_TESTS_DOUBLES_IN_PROCESS_H
#define MORVANE_TESTS_DOUBLES_IN_PROCESS_H

#include <exception>
#include <functional>

#include "platform/platform.h"

namespace doubles {

// Calls `program` (the program's entry, or a part of the program a test
// runs on its own) with `backend` as the platform and returns the code the
// run ended with (EndRun), -1 when `program` came back; the platform before
// it is back afterwards. The entry is given, not known here: the doubles
// know nothing of the tool.
int RunInProcess(platform::Platform* backend, const std::function<void()>& program);

// Whether RunInProcess is under way.
bool InRun();

// Ends the run under way, which returns `code`; for a double's Exit. With
// no run under way, throws Stopped inside a PlatformScope and aborts the
// process outside one.
[[noreturn]] void EndRun(int code);

// `backend` is the platform while the scope lasts, for a test that calls
// parts of the program itself; the platform before it is back afterwards.
// A stop in the program then fails the test under way (GoogleTest reports
// the Stopped that comes out of it) instead of ending the process.
class PlatformScope {
 public:
  explicit PlatformScope(platform::Platform* backend);
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  platform::Platform* previous_;
};

// A stop inside a PlatformScope, with its exit code.
class Stopped : public std::exception {
 public:
  explicit Stopped(int code);
  const char* what() const noexcept override { return text_; }
  int code() const { return code_; }

 private:
  int code_;
  char text_[64];
};

}  // namespace doubles

#endif  // MORVANE_TESTS_DOUBLES_IN_PROCESS_H
