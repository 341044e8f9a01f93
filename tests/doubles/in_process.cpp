/*
 * Swaps the global platform for a test's double and turns a stop into a jump back to RunInProcess
 * or, with only a PlatformScope alive, a thrown Stopped.
 */
#include "doubles/in_process.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

namespace doubles {

namespace {

jmp_buf* g_run = nullptr;
int g_code = -1;
int g_scopes = 0;  // PlatformScopes alive

}  // namespace

// `outer` and `previous` are set before setjmp and never changed after, so they survive the
// longjmp; restoring them lets runs nest.
int RunInProcess(platform::Platform* backend, const std::function<void()>& program) {
  jmp_buf jump;
  g_code = -1;
  jmp_buf* const outer = g_run;
  platform::Platform* const previous = platform::g_platform;
  g_run = &jump;
  platform::g_platform = backend;
  if (setjmp(jump) == 0) program();
  platform::g_platform = previous;
  g_run = outer;
  return g_code;
}

bool InRun() { return g_run != nullptr; }

// A run wins over a scope.
void EndRun(int code) {
  if (g_run == nullptr && g_scopes > 0) throw Stopped(code);
  if (g_run == nullptr) abort();
  g_code = code;
  longjmp(*g_run, 1);
}

PlatformScope::PlatformScope(platform::Platform* backend) : previous_(platform::g_platform) {
  platform::g_platform = backend;
  ++g_scopes;
}

// Nested scopes must end in reverse order.
PlatformScope::~PlatformScope() {
  --g_scopes;
  platform::g_platform = previous_;
}

Stopped::Stopped(int code) : code_(code) {
  snprintf(text_, sizeof text_, "the program stopped with exit code %d", code);
}

}  // namespace doubles
