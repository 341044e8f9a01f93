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
}

}  // namespace
