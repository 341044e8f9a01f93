// Listing as a user runs it: the built program on libraries built here byte
// by byte. Every case checks the rows, the exit code, that the library's
// bytes are unchanged and that nothing at all was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "tool/version.h"

namespace {

using Lines = std::vector<std::string>;

std::string Entry(const std::string& name, uint32_t offset, uint16_t size) {
  return support::TextField(name, 12) + support::LittleEndian(offset, 4) +
         support::LittleEndian(size, 2);
}

std::string Header(uint8_t count) {
  return std::string(1, static_cast<char>(count)) + support::TextField("Stories", 36) +
         support::TextField("Ann", 36);
}

Lines Banner() {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\u2500";
  return {"-- " MORVANE_TITLE, "-- Textfile library creation & extraction utility", rule};
}

Lines Top(const std::string& lib_dos) {
  return {"Library filename: " + lib_dos, "", "Library description: Stories",
          "     Library author: Ann",     "", "  No  Name           Size     Offset"};
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 255 members of one byte each, named M1 to M255.
std::string FullLibrary(Lines* rows) {
  std::vector<support::Member> members;
  for (int i = 1; i <= 255; ++i) members.push_back({"M" + std::to_string(i), "x"});
  const uint32_t data = 75 + 19 * 255;
  for (int i = 1; i <= 255; ++i) {
    std::string row = std::string(4 - std::to_string(i).size(), ' ') + std::to_string(i) + "  M" +
                      std::to_string(i);
    row.resize(18, ' ');
    const std::string offset = std::to_string(data + i - 1);
    row += "      1" + std::string(11 - offset.size(), ' ') + offset;
    rows->push_back(row);
  }
  return support::LibraryImage("Stories", "Ann", members);
}

class ListProgramTest : public ::testing::Test {
 protected:
  const support::Scratch scratch_{"/tmp/morvane-list_"};
};

TEST_F(ListProgramTest, RowsExitCodeAndNothingWritten) {
  Lines full_rows;
  const std::string full = FullLibrary(&full_rows);
  // Entry 2's data runs past the end, entry 3's lies in the index, entries 4
  // and 5 have names extraction refuses.
  const std::string damaged = Header(5) + Entry("A.TXT", 170, 3) + Entry("B.TXT", 173, 50) +
                              Entry("C.TXT", 80, 4) + Entry("..\\X", 170, 1) +
                              Entry("CON.TXT", 170, 2) + "abc";
  // Extraction writes a later entry of the same name, in any case, over an
  // earlier one: the earlier ones are not given back.
  const std::string twins = Header(4) + Entry("A.TXT", 151, 1) + Entry("B.TXT", 152, 1) +
                            Entry("a.txt", 153, 1) + Entry("B.TXT", 154, 1) + "abcd";
  // Control codes in the texts and a name show as the screen's glyphs, one
  // cell each; numbers of 32 bits keep a blank before them.
  const std::string odd = std::string(1, '\2') + support::TextField("Line\r\nTwo\bX\a", 36) +
                          support::TextField(
                              "\x01"
                              "Ann",
                              36) +
                          Entry("A\r\n.TXT", 113, 1) + Entry("BIG.TXT", 0x80000000u, 65535) + "a";
  // The count says 3 entries where the file holds one; that one's data lies
  // where the index of 3 would be.
  const std::string cut = Header(3) + Entry("A.TXT", 94, 1) + "a";
  const struct {
    const char* name;
    std::string library;
    std::string arg;  // the library argument
    Lines rows;       // after the banner
    int exit_code;
  } cases[] = {
      {"a few members",
       support::LibraryImage("Stories", "Ann", {{"ONE.TXT", "first"}, {"TWO", ""}, {"3.C", "xyz"}}),
       "lib",
       Top("LIB.TFL") + Lines{"   1  ONE.TXT           5        132",
                              "   2  TWO               0        137",
                              "   3  3.C               3        137", "3 members, 8 bytes"},
       0},
      {"an empty library", Header(0), "LIB.TFL", Top("LIB.TFL") + Lines{"0 members, 0 bytes"}, 0},
      {"255 members through a pipe", full, "lib",
       Top("LIB.TFL") + full_rows + Lines{"255 members, 255 bytes"}, 0},
      {"a library name holding -x", support::LibraryImage("Stories", "Ann", {{"A.TXT", "a"}}),
       "old-xlib.tfl",
       Top("OLD-XLIB.TFL") + Lines{"   1  A.TXT             1         94", "1 members, 1 bytes"},
       0},
      {"damaged entries", damaged, "lib",
       Top("LIB.TFL") +
           Lines{"   1  A.TXT             3        170",
                 "   2  B.TXT            50        173  data past the end of the file",
                 "   3  C.TXT             4         80  data inside the header and index",
                 "   4  ..\\X              1        170  invalid file name",
                 "   5  CON.TXT           2        170  device name", "5 members, 60 bytes",
                 "4 members damaged"},
       255},
      {"names used twice", twins, "lib",
       Top("LIB.TFL") + Lines{"   1  A.TXT             1        151",
                              "   2  B.TXT             1        152",
                              "   3  a.txt             1        153  same name as member 1",
                              "   4  B.TXT             1        154  same name as member 2",
                              "4 members, 4 bytes", "2 members damaged"},
       255},
      {"control codes and the largest numbers", odd, "lib",
       Lines{"Library filename: LIB.TFL", "",
             "Library description: Line\u266a\u25d9Two\u25d8X\u2022",
             "     Library author: \u263a"
             "Ann",
             "", "  No  Name           Size     Offset",
             "   1  A\u266a\u25d9.TXT           1        113  invalid file name",
             "   2  BIG.TXT       65535 -2147483648  offset before the start of the file",
             "2 members, 65536 bytes", "2 members damaged"},
       255},
      {"index past the end", cut, "lib",
       Top("LIB.TFL") +
           Lines{"   1  A.TXT             1         94  data inside the header and index",
                 "   2  index entry past the end of the file",
                 "   3  index entry past the end of the file", "3 members, 1 bytes",
                 "3 members damaged"},
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The host file is named as the program shows it; the argument may be
    // typed in any case.
    const std::string file = c.rows[0].substr(18);
    support::WriteFile(scratch_.Sub(file), c.library);
    const support::Tree before = support::Snapshot(scratch_.path());
    const support::Result r = support::RunIn(scratch_, {"--list", c.arg});
    Lines want = Banner();
    for (const std::string& row : c.rows) {
      want.push_back(row.rfind("Library filename: ", 0) == 0
                         ? "Library filename: " + scratch_.Dos() + "\\" + row.substr(18)
                         : row);
    }
    EXPECT_EQ(r.lines, want);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(support::Snapshot(scratch_.path()), before) << "the listing wrote something";
    std::filesystem::remove(scratch_.Sub(file));
  }
}

}  // namespace
