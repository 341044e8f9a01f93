// Small helpers on short strings. Only the letters a to z fold; codes 128 to
// 255 are never changed.
#ifndef MORVANE_UTIL_STRINGS_H
#define MORVANE_UTIL_STRINGS_H

#include <stdint.h>

#include "util/short_string.h"

Str255 Replicate(char c, uint8_t count);
Str255 UpperStr(Str255 s);
Str255 IntToStr(int32_t value);
// The decimal digits of `value` (a minus first when below 0) at `text`,
// which holds kIntDigits; returns how many.
constexpr uint8_t kIntDigits = 11;
uint8_t FormatInt(int32_t value, char* text);
// `value` in decimal behind `s`, without a string made for it.
void AppendInt(Str255* s, int32_t value);
Str255 Trim(Str255 s);
Str255 TrimLeft(Str255 s, char c);
Str255 TrimRight(Str255 s, char c);

// Helpers the rest of the core shares.
char UpperChar(char c);
// Position of `needle` in `hay` (0-based), or -1; an empty needle is never found.
int16_t FindText(const Str255& hay, const char* needle, uint8_t length);
inline int16_t FindText(const Str255& hay, const Str255& needle) {
  return FindText(hay, needle.Chars(), needle.Length());
}
// Equal ignoring the case of a to z, compared in place whatever the two
// capacities (it runs for every pair of up to 255 member names).
bool SameText(const char* a, uint8_t a_length, const char* b, uint8_t b_length);
template <uint8_t A, uint8_t B>
bool SameText(const ShortString<A>& a, const ShortString<B>& b) {
  return SameText(a.Chars(), a.Length(), b.Chars(), b.Length());
}

#endif  // MORVANE_UTIL_STRINGS_H
