#include "tool/program.h"

ProgramState Program;

void ResetProgram() {
  // Every byte, the texts' whole capacity too: nothing of a run before
  // survives into this one.
  __builtin_memset(static_cast<void*>(&Program), 0, sizeof Program);
  Program.LibFile.handle = platform::kNoHandle;
  Program.MemberFile.handle = platform::kNoHandle;
  Program.OldLibrary.handle = platform::kNoHandle;
  ArmStopHook();
}
