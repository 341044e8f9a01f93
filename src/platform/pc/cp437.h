// Code page 437, the PC's character set, and the Unicode characters of its
// codes: one table for what the screen shows, what a key types and how a
// name crosses between DOS and the host, so that the three never disagree.
#ifndef MORVANE_PLATFORM_PC_CP437_H
#define MORVANE_PLATFORM_PC_CP437_H

#include <stdint.h>

// The lookups of the table need no C++ library, so that a freestanding
// program (the Windows one) is built with this same file; the UTF-8 text
// helpers are for hosted builds.
#if __STDC_HOSTED__
#include <string>
#include <string_view>
#endif

namespace pc {

// The Unicode character a code shows as on the screen: the PC's pictures
// for the control codes (1 is ☺, 127 is ⌂), a blank for 0 and 255.
char16_t Cp437Glyph(uint8_t code);

// The code whose glyph a typed character is (a few look-alikes included);
// 0 when the page has no such glyph.
uint8_t UnicodeToCp437(uint32_t cp);

// Names, paths and arguments between the DOS character set and the host's
// UTF-8. Codes 0 to 127 are ASCII on both sides, control codes included:
// a control code in a name is a byte a name must not hold, never the
// picture the screen draws for it, so it stays refusable wherever it
// appears. Codes 128 to 254 are the characters of the page, and 255 is the
// no-break space it shows as a blank. Each code has one host form and each
// host form one code, so a name comes back the same both ways.

// The character a code stands for in a name.
char32_t DosNameChar(uint8_t code);
// The code of a character of a name; false when the page has none.
bool NameCharToDos(uint32_t cp, uint8_t* code);

// UTF-8, the host side of keys, names and text. The length of the sequence
// that `lead` starts: 1 for ASCII, 2 to 4, 0 for a byte that starts none.
uint8_t Utf8Length(uint8_t lead);
inline bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }
// The character of a sequence of Utf8Length bytes; false when it is not well
// formed (a byte that does not continue it, an overlong form, a surrogate,
// past U+10FFFF).
bool Utf8Value(const uint8_t* bytes, uint8_t length, uint32_t* cp);
// Writes the UTF-8 form of `cp` (at most 4 bytes) and gives its length.
uint8_t EncodeUtf8(uint32_t cp, uint8_t* out);

#if __STDC_HOSTED__
// The glyph a code shows on the screen, as UTF-8 (Cp437Glyph's character).
const char* Cp437ToUtf8(uint8_t code);

// The host spelling of DOS text; every code has one.
std::string DosNameToHost(std::string_view dos);

// The DOS spelling of host text. False when it has none (a character the
// page lacks, bytes that are not UTF-8): `dos` then shows every byte that
// has no DOS form as <XX>, and '<' is no character of a DOS name, so that
// text can never pass for the name of anything.
bool HostNameToDos(std::string_view host, std::string* dos);
#endif

}  // namespace pc

#endif  // MORVANE_PLATFORM_PC_CP437_H
