#include "util/paths.h"

#include <stdint.h>

#include "platform/platform.h"
#include "util/dos_rules.h"

using platform::Sys;

namespace {

void DropLast(Str255* s, uint8_t n) { s->SetLength(static_cast<uint8_t>(s->Length() - n)); }

}  // namespace

// Where "/" separates paths, a user types it as a separator and expects it
// to be one; on DOS it stays plain text.
bool Separates(char c) { return IsSeparator(c, Sys().SlashSeparates()); }

bool EndsInSeparator(const Str255& s) {
  return !s.Empty() && Separates(s.At(static_cast<uint8_t>(s.Length() - 1)));
}

void NormalizeDir(bool with_backslash, Str255* path) {
  if (with_backslash) {
    while (path->Length() >= 2 && Separates(path->At(static_cast<uint8_t>(path->Length() - 1))) &&
           Separates(path->At(static_cast<uint8_t>(path->Length() - 2)))) {
      DropLast(path, 2);
    }
    // A 255-character path has no room left and comes back as it is.
    if (!EndsInSeparator(*path)) path->Append('\\');
    return;
  }
  while (EndsInSeparator(*path)) DropLast(path, 1);
}
