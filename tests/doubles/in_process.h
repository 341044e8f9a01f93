// The one way a test runs the program in its own process: the program's
// entry with a double as the platform, and the double's Exit coming back to
// the test instead of ending the process.
#ifndef MORVANE_TESTS_DOUBLES_IN_PROCESS_H
#define MORVANE_TESTS_DOUBLES_IN_PROCESS_H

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

// Ends the run under way, which returns `code`; for a double's Exit. Aborts
// the process when no run is under way.
[[noreturn]] void EndRun(int code);

}  // namespace doubles

#endif  // MORVANE_TESTS_DOUBLES_IN_PROCESS_H
