// Listing: what a library holds, shown from its header and index alone and
// checked by the rules extraction reads it by. Nothing is written.
#ifndef MORVANE_TOOL_LIST_H
#define MORVANE_TOOL_LIST_H

#include <stdint.h>

// Shows LibFile (open at 0): the header, one row per member with its number,
// name, size and offset, and a closing row. A member that extraction would
// refuse or not give back as its entry describes it says why on its row.
// Returns the number of such members.
uint16_t ListLibrary();

// The listing's checks alone, on LibFile with its header read: the whole
// index there, each member's bytes after the index and inside the file, a
// DOS 8.3 name each, no two alike. With `show`, the rows and the closing
// rows of the listing. Returns the number of damaged members.
uint16_t CheckLibrary(bool show);

#endif  // MORVANE_TOOL_LIST_H
