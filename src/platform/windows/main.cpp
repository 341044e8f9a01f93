// The entry of MORVANE.EXE, called by Windows itself: no C runtime starts
// first, so nothing but this backend and the core runs.
#include <new>

#include "platform/windows/windows_platform.h"
#include "tool/driver.h"

namespace {
// The backend lives here rather than as a static object, which no runtime
// would construct.
alignas(win::WindowsPlatform) unsigned char g_host[sizeof(win::WindowsPlatform)];
}  // namespace

extern "C" [[noreturn]] void MorvaneEntry() {
  auto* host = new (g_host) win::WindowsPlatform();
  host->Start();
  platform::g_platform = host;
  MorvaneMain();
}
