#ifndef MORVANE_TOOL_MEMBER_NAMES_H
#define MORVANE_TOOL_MEMBER_NAMES_H

#include <stdint.h>

#include "util/short_string.h"

// A name DOS accepts as one file in a directory: 1 to 8 characters, an
// optional dot with 1 to 3 more, no character DOS forbids, no device name.
bool IsPlainDosName(const char* name, uint8_t length);
template <uint8_t Max>
bool IsPlainDosName(const ShortString<Max>& name) {
  return IsPlainDosName(name.Chars(), name.Length());
}

// Whether the part before the dot is a DOS device (CON, NUL, COM1, ...),
// which DOS opens whatever extension follows.
bool NamesDevice(const char* name, uint8_t length);
template <uint8_t Max>
bool NamesDevice(const ShortString<Max>& name) {
  return NamesDevice(name.Chars(), name.Length());
}

// A name or a mask in the form DOS's own search compares them in: the part
// before the dot in upper case and padded with blanks to 8 characters, the
// extension to 3, a "*" as "?" to the end of its part (DOS ignores what
// follows it there). A "?" then takes any character, or none. False when
// the text has no such form (a part too long, a second dot), so that it
// matches nothing rather than a name cut to fit.
constexpr uint8_t kPatternSize = 11;
bool DosPattern(const char* text, uint8_t length, char* pattern);
// Whether `name` matches `mask` (a DosPattern) as DOS matches them.
bool MatchesPattern(const char* mask, const Str12& name);

// A hash of a plain DOS name (IsPlainDosName), or kNotPlain: one pass over
// the name for both, since every listed file and every entry needs both.
// Names equal ignoring case share it: any fold that takes both cases of a
// letter to one value will do, and the cheapest is setting bit 5.
constexpr uint16_t kNotPlain = 0x100;
uint16_t PlainNameHash(const char* name, uint8_t length);
template <uint8_t Max>
uint16_t PlainNameHash(const ShortString<Max>& name) {
  return PlainNameHash(name.Chars(), name.Length());
}

// A name as a message line shows it: control codes would move the cursor or
// ring the bell instead of showing, so they appear as <XX>.
Str255 ShownName(const char* name, uint8_t length);
// The same behind `s`.
void AppendShown(Str255* s, const char* name, uint8_t length);
template <uint8_t Max>
Str255 ShownName(const ShortString<Max>& name) {
  return ShownName(name.Chars(), name.Length());
}

#endif  // MORVANE_TOOL_MEMBER_NAMES_H
