// Library creation: packs the plain files of DirName into the library.
//
// The new library is written to a temporary file beside LibName and takes
// the old one's place only once it is complete, so a creation that stops on
// the way (a refusal, an I/O error, a break at the prompt) never loses the
// library that was there before.
#ifndef MORVANE_TOOL_CREATE_H
#define MORVANE_TOOL_CREATE_H

#include "util/short_string.h"

// Opens LibFile on a new temporary file beside LibName, made fresh; refuses
// the run when that cannot be done, and gives way when another run is
// creating the same library.
void BeginNewLibrary();
void CreateLibrary();
// Drops the temporary when the listing found nothing to pack; a finished
// library is already in place by then.
void FinishNewLibrary();

// The temporary file's name for a library path: the same directory and
// base name, an extension of its own. Never equal to `lib_name`.
Str255 TempNameFor(const Str255& lib_name);

void ResetCreateState();

#endif  // MORVANE_TOOL_CREATE_H
