// Extraction of an arbitrary library: the run must end with one of the
// system's exit codes, touch nothing outside its target (ASan watches every
// access to the copy buffer, UBSan the arithmetic), leave the library as it
// was and close every handle.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "scratch_root.h"
#include "support/checked_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string library(reinterpret_cast<const char*>(data), size);
  const support::ScratchResult r = support::CheckedExtraction(ScratchRoot(), library);
  if (!r.fault.empty()) Finding(r.fault);
  return 0;
}
