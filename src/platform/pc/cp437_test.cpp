/*
 * Checks the code page lookups, the UTF-8 coder and the translation of names against literal
 * glyphs and bytes, and against coding helpers from the test support, so that the program's coder
 * is not judged by its own answers alone. Screen glyphs and name characters are tested apart
 * because the two mappings differ: code 1 shows as a picture on the screen but stays byte 1 in a
 * name. The tables give hand-picked cases with their expected answers, while the loops over the
 * whole page look for two codes that share a form.
 */
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "support/utf8.h"

namespace pc {
namespace {

using support::DecodeOne;
using support::Utf8;

TEST(Cp437Test, KnownGlyphs) {
  const struct {
    uint8_t code;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"}, {0x08, "◘"}, {0x09, "○"},
      {0x0A, "◙"}, {0x0D, "♪"}, {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "},
      {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xA9, "⌐"},
      {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"},
      {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, " "},
  };
  // The unary plus makes an int of the code, so that a failure prints its number and not a raw
  // character.
  for (const auto& c : cases) EXPECT_STREQ(Cp437ToUtf8(c.code), c.glyph) << "code " << +c.code;
}

TEST(Cp437Test, EveryCodeIsOnePrintableGlyph) {
  std::set<std::string> glyphs;
  for (int code = 0; code < 256; ++code) {
    const std::string glyph = Cp437ToUtf8(static_cast<uint8_t>(code));
    const uint32_t cp = DecodeOne(glyph);
    // This holds for code 0 as well: it shows as a space, 0x20. A NUL there would leave the C
    // string empty.
    EXPECT_NE(cp, 0u) << "code " << code;
    // DEL and the range 0x80 to 0x9F are control characters in Unicode too, so they are refused
    // along with those below 0x20.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "control glyph for code " << code;
    glyphs.insert(glyph);
  }
  // 0x00, 0x20 and 0xFF all show as a space; every other code has its own.
  EXPECT_EQ(glyphs.size(), 254u);
}

// A result of 0 means that the page has no such glyph. The space must give 0x20 although codes 0
// and 255 show the same blank: the lookup passes over those two, and 255 is reached only through
// the alias for U+00A0.
TEST(Cp437Test, TypedCharactersFindTheirGlyphs) {
  const struct {
    uint32_t cp;
    uint8_t code;
  } cases[] = {
      {'A', 'A'},     {0x263A, 0x01}, {0x2302, 0x7F},
      {0x00E9, 0x82}, {0x2500, 0xC4}, {0x03B2, 0xE1},  // a look-alike for the sharp s
      {0x00A0, 0xFF},                                  // no-break space
      {0x20AC, 0},                                     // the euro sign is not on the page
      {' ', ' '},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeToCp437(c.cp), c.code) << "U+" << std::hex << c.cp;
}

// The one UTF-8 coder that the keyboards, the Windows console and the names
// share: well-formed sequences at each length's edges, and the forms a
// decoder must refuse.
TEST(Cp437Utf8, SequencesAtTheEdgesAndTheRefusedForms) {
  const struct {
    const char* bytes;
    bool ok;
    uint32_t cp;
  } cases[] = {
      {"\x7F", true, 0x7F},
      {"\xC2\x80", true, 0x80},
      {"\xDF\xBF", true, 0x7FF},
      {"\xE0\xA0\x80", true, 0x800},
      {"\xED\x9F\xBF", true, 0xD7FF},
      {"\xEF\xBF\xBF", true, 0xFFFF},
      {"\xF0\x90\x80\x80", true, 0x10000},
      {"\xF4\x8F\xBF\xBF", true, 0x10FFFF},
      {"\xC0\x80", false, 0},          // overlong, no lead byte of a length
      {"\xE0\x9F\xBF", false, 0},      // overlong
      {"\xED\xA0\x80", false, 0},      // a surrogate
      {"\xF4\x90\x80\x80", false, 0},  // past U+10FFFF
      {"\xC3\x28", false, 0},          // a byte that does not continue it
      {"\x80", false, 0},              // a continuation on its own
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes);
    const size_t size = strlen(c.bytes);
    const uint8_t length = Utf8Length(bytes[0]);
    uint32_t cp = 0;
    // Utf8Length judges the lead byte alone, so C0 80 already fails on the length, 0 against 2. E0
    // 9F BF passes that check with 3 and is refused by Utf8Value, because its value, 0x7FF, is
    // below the 0x800 that three bytes must reach. Comparing the sizes first also keeps Utf8Value
    // from reading past the sample.
    const bool ok = (length == size) && Utf8Value(bytes, length, &cp);
    EXPECT_EQ(ok, c.ok) << "case " << (&c - cases);
    // A refused form leaves no character to compare or to encode again.
    if (!c.ok) continue;
    EXPECT_EQ(cp, c.cp);
    uint8_t out[4];
    // A wrong length must end the test here, since the next check reads that many bytes of the
    // buffer and a shorter form would leave some of them unwritten.
    ASSERT_EQ(EncodeUtf8(cp, out), length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), length), c.bytes);
  }
}

TEST(Cp437Names, TranslateBetweenDosAndUtf8) {
  const struct {
    const char* what;
    std::string dos;
    std::string host;
  } cases[] = {
      {"ASCII as it is", "README.TXT", "README.TXT"},
      {"two UTF-8 bytes per character", "CAF\x82.TXT", "CAF\xC3\xA9.TXT"},
      {"three UTF-8 bytes per character", "\xC4\xC9\xB0.\xE2",
       "\xE2\x94\x80\xE2\x95\x94\xE2\x96\x91.\xCE\x93"},
      {"lower and upper case stay apart", "\x82\x90", "\xC3\xA9\xC3\x89"},
      {"control codes are the same bytes", std::string("A\x01\x1F\x7F", 4),
       std::string("A\x01\x1F\x7F", 4)},
      {"255 is the no-break space", "\xFF", "\xC2\xA0"},
      {"the empty text", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosNameToHost(c.dos), c.host) << c.what;
    std::string dos;
    // Pure ASCII, the empty text included, is copied whole by a shortcut; the other cases go
    // through the decoder character by character.
    EXPECT_TRUE(HostNameToDos(c.host, &dos)) << c.what;
    EXPECT_EQ(dos, c.dos) << c.what;
  }
}

TEST(Cp437Names, HostTextWithoutADosFormShowsItsBytes) {
  // A hex escape takes in every hex digit that follows it, so the lead byte C3 and the letter A
  // have to be separate literals below.
  const struct {
    const char* what;
    std::string host;
    std::string shown;
  } cases[] = {
      {"a character the page lacks", "\xE2\x82\xAC.TXT", "<E2><82><AC>.TXT"},
      {"beside characters it has", "caf\xC3\xA9\xE2\x82\xAC", "caf\x82<E2><82><AC>"},
      {"the glyph of a control code is no name character", "\xE2\x98\xBA", "<E2><98><BA>"},
      {"nor is the glyph of DEL", "\xE2\x8C\x82", "<E2><8C><82>"},
      {"a look-alike is not its glyph", "\xCE\xB2", "<CE><B2>"},
      {"a character of four bytes", "\xF0\x9F\x98\x80", "<F0><9F><98><80>"},
      {"a code page byte as it is", "CAF\x82.TXT", "CAF<82>.TXT"},
      {"a sequence cut short", "A\xC3", "A<C3>"},
      {"a lead byte without its continuation",
       "\xC3"
       "A",
       "<C3>A"},
      {"an overlong slash", "\xC0\xAF", "<C0><AF>"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "<E0><80><AF>"},
      {"a surrogate", "\xED\xA0\x80", "<ED><A0><80>"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "<F4><90><80><80>"},
  };
  for (const auto& c : cases) {
    std::string dos;
    // The text is filled in even when the answer is false. A well-formed character without a code
    // shows all its bytes at once, but after a malformed start only one byte is consumed: in C3 41
    // the C3 becomes <C3>, and the 41 is then read afresh as A.
    EXPECT_FALSE(HostNameToDos(c.host, &dos)) << c.what;
    EXPECT_EQ(dos, c.shown) << c.what;
  }
}

TEST(Cp437Names, EachCodeHasOneHostFormAndBack) {
  std::set<std::string> forms;
  for (int code = 1; code < 256; ++code) {
    const std::string dos(1, static_cast<char>(code));
    const std::string host = DosNameToHost(dos);
    forms.insert(host);
    std::string back;
    EXPECT_TRUE(HostNameToDos(host, &back)) << "code " << code;
    EXPECT_EQ(back, dos) << "code " << code;
  }
  // On the screen 32 and 255 share a blank; as names they must differ, or one of them could not
  // come back.
  EXPECT_EQ(forms.size(), 255u);
  // And every character that has a DOS form is the host form of its code.
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    // Surrogates have no well-formed UTF-8. Stopping at 0xFFFF loses nothing, because the table's
    // entries are 16 bits wide.
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string host = Utf8(cp);
    std::string dos;
    // Most characters have no DOS form and are passed over; one that is accepted must be a single
    // code that translates back to the same bytes, which rules out look-alikes.
    if (HostNameToDos(host, &dos)) {
      ASSERT_EQ(dos.size(), 1u) << "U+" << std::hex << static_cast<uint32_t>(cp);
      EXPECT_EQ(DosNameToHost(dos), host) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
  }
}

}  // namespace
}  // namespace pc
