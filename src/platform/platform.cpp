#include "platform/platform.h"

namespace platform {

Platform* g_platform = nullptr;

namespace {
StopHook stop_hook = nullptr;
}  // namespace

void SetStopHook(StopHook hook) { stop_hook = hook; }

void Stop(uint8_t code) {
  // Taken first, so that a stop from inside the hook cannot run it again.
  const StopHook hook = stop_hook;
  stop_hook = nullptr;
  if (hook != nullptr) hook();
  Sys().Exit(code);
  __builtin_unreachable();  // a backend's exit never comes back
}

}  // namespace platform
