#ifndef MORVANE_TOOL_EXTRACT_H
#define MORVANE_TOOL_EXTRACT_H

#include <stdint.h>

// Writes the members of LibFile (open at 0) into DirName (ending in a
// backslash), each from its own offset: every member, or those that the
// plain arguments after the first two name (a name that takes none refuses
// the run first). An entry whose name is not a plain DOS file name, or
// whose file would be the library itself, stops the run with one line
// naming it (exit 255); the members before it are complete. A member cut
// short by the file's end is written as far as it goes, and one whose name
// a member before it took is not written; each gets a row. Returns how many
// members were so damaged.
uint16_t ExtractLibrary();

#endif  // MORVANE_TOOL_EXTRACT_H
