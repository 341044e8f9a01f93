/*
 * Turns a program's exit into a long jump back to RunInProcess, through a file-wide jump target
 * that is saved and restored so that runs can nest.
 */
#include "doubles/in_process.h"

#include <setjmp.h>
#include <stdlib.h>

namespace doubles {

namespace {

jmp_buf* g_run = nullptr;
int g_code = -1;

}  // namespace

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

void EndRun(int code) {
  if (g_run == nullptr) abort();
  g_code = code;
  // Makes setjmp return 1, so program() is not called a second time.
  longjmp(*g_run, 1);
}

}  // namespace doubles
