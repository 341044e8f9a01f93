// The DOS rules that every part and every backend applies, from one table:
// each row a call and what DOS says it gives.
#include "util/dos_rules.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// Folds a copy in place and compares the whole string, so a changed neighbour fails as surely as a
// missed letter: "{" and "`" lie just outside a to z, and "@" just before A.
bool Upper(const std::string& text, const std::string& want) {
  std::string s = text;
  UpperChars(s.data(), s.size());
  return s == want;
}

// Both texts go in as they stand. MatchDosMask compares letters exactly, so a row must give mask
// and name in upper case.
bool Mask(const char* mask, const char* name) {
  return MatchDosMask(mask, strlen(mask), name, strlen(name));
}

// The length is narrowed to eight bits, so a row's text must stay below 256 characters. It must
// also be the part before the dot: IsDeviceName splits nothing off, and "CON.TXT" would fail its
// length test.
bool Device(const char* base) { return IsDeviceName(base, static_cast<uint8_t>(strlen(base))); }

// The functions are pure, so no platform is set up, and the calls run while the table is built.
// Two mask rows show the less obvious paths. For "A?" against "A" the name runs out first and the
// loop at the end skips the "?". For "F*1" against "F001" the star first takes nothing, then one
// "0" more at each mismatch, until "1" meets "1".
TEST(DosRules, AsDosHasThem) {
  const struct {
    const char* call;
    // Already reduced to yes or no, so a failing row reports its label but not the value computed.
    // Rows that add a comparison such as == 101 pin the number itself too, which a check against
    // the constant alone would not.
    bool got;
    bool want;
  } kRules[] = {
      // Only a to z fold; codes 128 to 255 never do, in either width.
      {"upper a to z",
       Upper("abz{\x82\xe1"
             "AZ`@",
             "ABZ{\x82\xe1"
             "AZ`@"),
       true},
      {"upper of U+0161", UpperLetter(L'\u0161') == L'\u0161', true},
      {"upper of L'q'", UpperLetter(L'q') == L'Q', true},
      // "\" separates everywhere, "/" only where slash separates.
      {"\\ on DOS", IsSeparator('\\', false), true},
      {"/ on DOS", IsSeparator('/', false), false},
      {"/ on a host", IsSeparator('/', true), true},
      {": separates no component", IsSeparator(':', true), false},
      {"/ as \\", AsBackslash('/') == '\\', true},
      {"A stays", AsBackslash('A') == 'A', true},
      // What no DOS name holds.
      {"control code", ForbiddenInName(0x1B), true},
      {"NUL", ForbiddenInName(0), true},
      {"*", ForbiddenInName('*'), true},
      {"?", ForbiddenInName('?'), true},
      {"|", ForbiddenInName('|'), true},
      {"<", ForbiddenInName('<'), true},
      {">", ForbiddenInName('>'), true},
      {"\"", ForbiddenInName('"'), true},
      {"blank", ForbiddenInName(' '), false},
      {"a letter", ForbiddenInName('a'), false},
      {"code 229", ForbiddenInName(0xE5), false},
      {"DEL", ForbiddenInName(0x7F), false},
      // The devices DOS opens whatever extension follows, in any case.
      {"CON", Device("CON"), true},
      {"con", Device("con"), true},
      {"Lpt3", Device("Lpt3"), true},
      {"CLOCK$", Device("CLOCK$"), true},
      {"COM4", Device("COM4"), true},
      {"COM5", Device("COM5"), false},
      {"CONS", Device("CONS"), false},
      {"NULL", Device("NULL"), false},
      {"CO", Device("CO"), false},
      // Wildcards, each part of the name on its own.
      {"*.* and README.TXT", Mask("*.*", "README.TXT"), true},
      {"*.* and NOTES", Mask("*.*", "NOTES"), true},
      {"* and NOTES", Mask("*", "NOTES"), true},
      {"* and A.TXT", Mask("*", "A.TXT"), false},
      {"*.TXT and A.TXT", Mask("*.TXT", "A.TXT"), true},
      {"*.TXT and A.TX", Mask("*.TXT", "A.TX"), false},
      {"A?.TXT and AB.TXT", Mask("A?.TXT", "AB.TXT"), true},
      {"A?.TXT and A.TXT", Mask("A?.TXT", "A.TXT"), true},
      {"A?.TXT and ABC.TXT", Mask("A?.TXT", "ABC.TXT"), false},
      {"F*1.* and F001.TXT", Mask("F*1.*", "F001.TXT"), true},
      {"F*1.* and F002.TXT", Mask("F*1.*", "F002.TXT"), false},
      {"**.* and X", Mask("**.*", "X"), true},
      {"NOTES and NOTES", Mask("NOTES", "NOTES"), true},
      {"NOTES and NOTES.TXT", Mask("NOTES", "NOTES.TXT"), false},
      {"*.T?T and A.B.TXT", Mask("*.T?T", "A.B.TXT"), true},
      {"A.* and A.", Mask("A.*", "A."), true},
      // The codes a run ends with.
      {"exit 0", IsExitCodeOfARun(0), true},
      {"exit 255", IsExitCodeOfARun(255), true},
      {"short read", IsExitCodeOfARun(kErrShortRead), true},
      {"short write", IsExitCodeOfARun(kErrShortWrite) && kErrShortWrite == 101, true},
      {"file not open", IsExitCodeOfARun(kErrFileNotOpen) && kErrFileNotOpen == 103, true},
      {"no memory", IsExitCodeOfARun(kErrNoMemory) && kErrNoMemory == 203, true},
      {"access denied", IsExitCodeOfARun(platform::kAccessDenied), true},
      {"disk full", IsExitCodeOfARun(platform::kDiskFull), true},
      {"file exists", IsExitCodeOfARun(platform::kFileExists), true},
      {"sharing violation", IsExitCodeOfARun(platform::kSharingViolation), false},
      {"invalid function", IsExitCodeOfARun(platform::kInvalidFunction), false},
      {"exit 1", IsExitCodeOfARun(1), false},
      {"exit 102", IsExitCodeOfARun(102), false},
      {"a signal's 143", IsExitCodeOfARun(143), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure.
  for (const auto& r : kRules) EXPECT_EQ(r.got, r.want) << r.call;
}

}  // namespace
