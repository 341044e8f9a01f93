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
// Likewise the name the old library takes while a DOS replace puts the new
// one in its place. Never equal to `lib_name` or its temporary.
Str255 BackupNameFor(const Str255& lib_name);

// Sets right what a DOS replace cut short left beside LibName: the old
// library back under its name when that is free, or dropped when the new one
// made it there. Runs before anything else touches the library, in both
// modes.
void RestoreInterruptedReplace();

#endif  // MORVANE_TOOL_CREATE_H
