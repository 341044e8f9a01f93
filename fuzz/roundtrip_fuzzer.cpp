// Whatever a library extracts to without a refusal packs into a library that
// extracts to the same files.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/fake/scratch_run.h"
#include "scratch_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string library(reinterpret_cast<const char*>(data), size);
  const fake::ScratchResult r = fake::CheckedRoundTrip(ScratchRoot(), library);
  if (!r.fault.empty()) Finding(r.fault);
  return 0;
}
