// Whatever a library extracts to without a refusal packs into a library that
// extracts to the same files.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "scratch_root.h"
#include "support/checked_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string library(reinterpret_cast<const char*>(data), size);
  const support::ScratchResult r = support::CheckedRoundTrip(ScratchRoot(), library);
  if (!r.fault.empty()) Finding(r.fault);
  return 0;
}
