#ifndef MORVANE_TOOL_EXTRACT_H
#define MORVANE_TOOL_EXTRACT_H

void ExtractLibrary();

#endif  // MORVANE_TOOL_EXTRACT_H
