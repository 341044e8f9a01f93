#include "tool/create.h"

// Placeholder until creation is built: the checks run, nothing is written.
bool BeginNewLibrary() { return true; }
void CreateLibrary() {}
void FinishNewLibrary() {}
void ResetCreateState() {}
