/*
 * Tells commands from other arguments on the command line. Each lookup asks the platform again and
 * keeps nothing between calls; arguments pass through UpperArg first, because HandsOn searches for
 * capitals only.
 */
#include "util/switches.h"

#include "platform/platform.h"
#include "util/dos_rules.h"
#include "util/strings.h"

using platform::Sys;

namespace {

// An argument right behind one that names "Exec" or "Disp" is that option's
// value, never one of our commands.
bool HandsOn(const Str255& before) {
  return FindText(before, "EXEC", 4) >= 0 || FindText(before, "DISP", 4) >= 0;
}

}  // namespace

Str255 UpperArg(uint8_t index) {
  Str255 text;
  Sys().Arg(index, &text);
  UpperChars(text.Chars(), text.Length());
  return text;
}

// For index 1 this reads argument 0, the program's own path. Index 0 would wrap to 255.
bool FollowsExecOrDisp(uint8_t index) { return HandsOn(UpperArg(static_cast<uint8_t>(index - 1))); }

bool LooksLikeCommand(const Str255& arg) {
  return !arg.Empty() && (arg.At(0) == '-' || arg.At(0) == '/');
}

bool SwitchGiven(const char* sw, uint8_t length) {
  bool given = false;
  const uint8_t count = Sys().ArgCount();
  // Wider than count: at 255 arguments an 8-bit counter would wrap to 0 and never end the loop.
  for (uint16_t i = 1; i <= count; ++i) {
    const Str255 arg = UpperArg(static_cast<uint8_t>(i));
    if (length == 0 || !SameText(arg.Chars(), arg.Length(), sw, length)) continue;
    if (FollowsExecOrDisp(static_cast<uint8_t>(i))) continue;
    given = true;
  }
  return given;
}

bool IsCommandWord(const Str255& arg) {
  if (arg.Length() != 2 || (arg.At(0) != '-' && arg.At(0) != '/')) return false;
  const char c = UpperChar(arg.At(1));
  return c == 'X' || c == 'R';
}
