#include "tool/library_format.h"

LibraryHeader Header;
IndexEntry Index[kMaxMembers + 1];
uint8_t* CopyBuffer = nullptr;

void ReadHeader(File*) {}
void WriteHeader(File*) {}
void ReadIndex(File*) {}
void WriteIndex(File*) {}
void TakeCopyBuffer() {}
void GiveBackCopyBuffer() {}
void ResetLibraryState() {}
