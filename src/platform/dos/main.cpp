#include "platform/dos/dos_platform.h"
#include "tool/driver.h"

namespace dos {
constinit DosPlatform host;
}  // namespace dos

// Called by the start-up code with the stack and .bss ready.
extern "C" [[noreturn]] void DosMain() {
  dos::host.Start();
  MorvaneMain();
}
