#include "platform/dos/dos_platform.h"
#include "tool/driver.h"

namespace {
constinit dos::DosPlatform host;
}  // namespace

// Called by the start-up code with the stack and .bss ready.
extern "C" [[noreturn]] void DosMain() {
  host.Start();
  platform::g_platform = &host;
  MorvaneMain();
}
