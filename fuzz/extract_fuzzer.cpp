// Extraction of an arbitrary library: the run must end with one of the
// system's exit codes, touch nothing outside its target (ASan watches every
// access to the copy buffer, UBSan the arithmetic), leave the library as it
// was and close every handle.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/fake/scratch_run.h"
#include "scratch_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string library(reinterpret_cast<const char*>(data), size);
  const fake::ScratchResult r = fake::CheckedExtraction(ScratchRoot(), library);
  if (!r.fault.empty()) Finding(r.fault);
  return 0;
}
