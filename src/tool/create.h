#ifndef MORVANE_TOOL_CREATE_H
#define MORVANE_TOOL_CREATE_H

// Opens LibFile on a new temporary file beside LibName; false when that
// cannot be done (the caller refuses the library name).
bool BeginNewLibrary();
void CreateLibrary();
// Puts the finished library in the place of the old one, or drops the
// temporary when nothing was written.
void FinishNewLibrary();

void ResetCreateState();

#endif  // MORVANE_TOOL_CREATE_H
