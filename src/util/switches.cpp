#include "util/switches.h"

#include "platform/platform.h"
#include "util/strings.h"

using platform::Sys;

namespace {

Str255 UpperArg(uint8_t index) {
  Str255 text;
  Sys().Arg(index, &text);
  return UpperStr(text);
}

// An argument right behind one that names "Exec" or "Disp" is that option's
// value, never one of our commands.
bool HandsOn(const Str255& before) {
  return FindText(before, Str255::From("EXEC")) >= 0 || FindText(before, Str255::From("DISP")) >= 0;
}

}  // namespace

bool SwitchGiven(Str255 sw) {
  const Str255 wanted = UpperStr(sw);
  // On a host whose paths use "/", "/x" inside an argument is a path (/tmp/xfer),
  // and taking it for the command would unpack over the user's files.
  const bool whole_only = Sys().SlashSeparates() && !wanted.Empty() && wanted.At(0) == '/';
  bool given = false;
  const uint8_t count = Sys().ArgCount();
  for (uint16_t i = 1; i <= count; ++i) {
    const Str255 arg = UpperArg(static_cast<uint8_t>(i));
    const bool found = whole_only ? (!arg.Empty() && arg == wanted) : FindText(arg, wanted) >= 0;
    if (!found) continue;
    if (HandsOn(UpperArg(static_cast<uint8_t>(i - 1)))) continue;
    given = true;
  }
  return given;
}
