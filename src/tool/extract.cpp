#include "tool/extract.h"

void ExtractLibrary() {}
