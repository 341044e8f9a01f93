#ifndef MORVANE_TOOL_EXTRACT_H
#define MORVANE_TOOL_EXTRACT_H

// Writes every member of LibFile (open at 0) into DirName (ending in a
// backslash), each from its own offset. An entry whose name is not a plain
// DOS file name, or whose file would be the library itself, stops the run
// with one line naming it (exit 255); the members before it are complete.
void ExtractLibrary();

#endif  // MORVANE_TOOL_EXTRACT_H
