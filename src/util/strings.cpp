/*
 * Builds, trims, formats and searches short strings. The functions that return a Str255 work on
 * their own copy, so the caller's text stays as it was, while FormatInt and AppendInt write into
 * the caller's storage. UpperStr and SameText both fold through UpperChar, so they agree on which
 * letters are equal.
 */
#include "util/strings.h"

#include "util/dos_rules.h"

char UpperChar(char c) { return UpperLetter(c); }

Str255 Replicate(char c, uint8_t count) {
  Str255 s;
  // One fill: the rule under the banner is drawn at every start.
  __builtin_memset(s.Chars(), c, count);
  // A new Str255 has an undefined length byte, so it must be set here.
  s.SetLength(count);
  return s;
}

Str255 UpperStr(Str255 s) {
  for (uint8_t i = 0; i < s.Length(); ++i) s.Chars()[i] = UpperChar(s.At(i));
  return s;
}

uint8_t FormatInt(int32_t value, char* text) {
  // Work on the magnitude as unsigned so that the most negative value needs
  // no special case.
  uint32_t magnitude =
      value < 0 ? static_cast<uint32_t>(-(value + 1)) + 1u : static_cast<uint32_t>(value);
  // Ten digits suffice: the largest magnitude is 2147483648, from -(-2147483648 + 1) + 1.
  char digits[10];
  uint8_t n = 0;
  // The body runs once even for 0, giving "0". Digits come lowest first: -120 yields '0', '2',
  // '1', copied backwards behind the minus.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  uint8_t length = 0;
  if (value < 0) text[length++] = '-';
  while (n > 0) text[length++] = digits[--n];
  return length;
}

void AppendInt(Str255* s, int32_t value) {
  char text[kIntDigits];
  s->Append(text, FormatInt(value, text));
}

Str255 IntToStr(int32_t value) {
  Str255 s;
  s.Clear();
  AppendInt(&s, value);
  return s;
}

Str255 TrimRight(Str255 s, char c) {
  while (!s.Empty() && s.At(static_cast<uint8_t>(s.Length() - 1)) == c) {
    s.SetLength(static_cast<uint8_t>(s.Length() - 1));
  }
  return s;
}

Str255 TrimLeft(Str255 s, char c) {
  uint8_t skip = 0;
  while (skip < s.Length() && s.At(skip) == c) ++skip;
  Str255 r;
  // When every character was skipped this assigns no characters, leaving r empty.
  r.Assign(s.Chars() + skip, static_cast<uint16_t>(s.Length() - skip));
  return r;
}

Str255 Trim(Str255 s) {
  if (s.Empty()) return s;
  return TrimLeft(TrimRight(s, ' '), ' ');
}

int16_t FindText(const Str255& hay, const char* needle, uint8_t length) {
  const uint8_t n = length;
  const uint8_t h = hay.Length();
  if (n == 0 || n > h) return -1;
  for (uint16_t start = 0; start + n <= h; ++start) {
    uint8_t i = 0;
    while (i < n && hay.Byte(static_cast<uint8_t>(start + i)) == static_cast<uint8_t>(needle[i]))
      ++i;
    if (i == n) return static_cast<int16_t>(start);
  }
  return -1;
}

bool SameText(const char* a, uint8_t a_length, const char* b, uint8_t b_length) {
  if (a_length != b_length) return false;
  for (uint8_t i = 0; i < a_length; ++i) {
    if (a[i] != b[i] && UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}
