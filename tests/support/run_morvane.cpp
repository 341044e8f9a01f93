/*
 * Hands the program's entry point to the in-process runner with the backend.
 */
#include "support/run_morvane.h"

#include "doubles/in_process.h"
#include "tool/driver.h"

namespace support {

int RunMorvane(platform::Platform* backend) { return doubles::RunInProcess(backend, &MorvaneMain); }

}  // namespace support
