// The whole program run in the test's own process, on a double.
#ifndef MORVANE_TESTS_SUPPORT_RUN_MORVANE_H
#define MORVANE_TESTS_SUPPORT_RUN_MORVANE_H

#include "platform/platform.h"

namespace support {

// Runs the program with `backend` (a double: FakePlatform, or a wrapper
// around one) as its platform; returns its exit code.
int RunMorvane(platform::Platform* backend);

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_RUN_MORVANE_H
