#include "tool/member_names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/short_text.h"

namespace {

using support::Short;

TEST(IsPlainDosName, AcceptsWhatDosTakesAsOneFileInADirectory) {
  const char* const plain[] = {
      "A",         "README.TXT", "ABCDEFGH.IJK",  "X.Y",        "12345678",
      "lower.txt", "!#$%&'()",   "-@^_`{}~.!",    "CONFIG.SYS", "CONS.TXT",
      "COM5.TXT",  "NULL",       "\x80\xFF.\xE5",
  };
  for (const char* name : plain) EXPECT_TRUE(IsPlainDosName(Short(name))) << name;
}

TEST(IsPlainDosName, RefusesAnythingThatCouldLeaveTheDirectoryOrMissTheFile) {
  const std::string refused[] = {
      "",            // no name at all
      ".",           // the directory itself
      "..",          // its parent
      "..\\X",       // a path upwards
      "SUB\\A.TXT",  // a path downwards
      "\\A.TXT",     // from the root
      "/ETC",        // a slash separates too
      "A/B",
      "C:A.TXT",  // a drive
      "C:",
      "A B.TXT",  // a blank
      std::string("A\0B", 3),
      "A\rB",  // control codes
      "A\x1B",
      "A\x7F",
      "A*.TXT",  // wildcards and the other characters DOS forbids
      "A?.TXT",
      "A\"B",
      "A<B",
      "A>B",
      "A|B",
      "A+B",
      "A,B",
      "A;B",
      "A=B",
      "A[B]",
      "ABCDEFGHI",  // not 8.3
      "ABCDEFGHI.TXT",
      "A.TEXT",
      "A.B.C",
      "A.",
      ".TXT",
      "CON",  // devices, with or without an extension, in any case
      "con",
      "PRN.TXT",
      "AUX",
      "NUL.TFL",
      "COM1",
      "com4.x",
      "LPT1",
      "LPT3.DOC",
      "CLOCK$",
  };
  for (const std::string& name : refused) EXPECT_FALSE(IsPlainDosName(Short(name))) << name;
  for (const std::string& name : refused) EXPECT_EQ(PlainNameHash(Short(name)), kNotPlain) << name;
}

// Repeated names are found by this hash: a name in any case has one.
TEST(PlainNameHash, NamesEqualIgnoringCaseShareIt) {
  const char* const pairs[][2] = {
      {"README.TXT", "readme.txt"}, {"a.b", "A.B"}, {"X@_1", "x@_1"}, {"\xE5.Z", "\xE5.z"}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(PlainNameHash(Short(pair[0])), PlainNameHash(Short(pair[1]))) << pair[0];
    EXPECT_NE(PlainNameHash(Short(pair[0])), kNotPlain) << pair[0];
  }
}

// Masks as DOS's own search compares them: the name and the extension
// apart, in any case; a "?" takes one character or none, a "*" the rest of
// its part and what follows it there is ignored; a mask with no DOS form
// matches nothing.
TEST(DosPattern, MatchesAsDosMatchesAMaskAgainstAnEightThreeName) {
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"A.TXT", "A.TXT", true},
      {"a.txt", "A.TXT", true},
      {"A.TXT", "a.txt", true},
      {"A.TXT", "A.TX", false},
      {"A.TXT", "AB.TXT", false},
      {"A", "A.TXT", false},
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      {"*", "README", true},
      {"*", "A.TXT", false},
      {"*.", "README", true},
      {"*.TXT", "ABCDEFGH.TXT", true},
      {"*.TXT", "A.DOC", false},
      {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},
      {"A?.TXT", "A.TXT", true},
      {"A??.T?", "ABC.TX", true},
      {"A*Z.T*", "ABC.TXT", true},
      {"A*Z.T*", "B.TXT", false},
      {"README.*", "README", true},
      {"READMEFIRST", "READMEFI", false},  // never cut to fit
      {"A.TEXT", "A.TEX", false},
      {"A.B.C", "A.B", false},
      {"OUT\\A.TXT", "A.TXT", false},
      {"", "A", false},
      {".TXT", "A.TXT", false},
      {"\x82.TXT", "\x82.txt", true},
      {"\x82.TXT", "\xA2.TXT", false},  // codes above 127 never fold
  };
  for (const auto& c : cases) {
    char mask[kPatternSize];
    const std::string m = c.mask;
    const bool formed = DosPattern(m.data(), static_cast<uint8_t>(m.size()), mask);
    Str12 name;
    name.Assign(c.name);
    EXPECT_EQ(formed && MatchesPattern(mask, name), c.match) << c.mask << " / " << c.name;
  }
}

}  // namespace
