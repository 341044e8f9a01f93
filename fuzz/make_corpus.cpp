// Writes the fuzzers' seed corpus: valid libraries and every malformed shape
// a reader must survive. Usage: make_corpus <folder>
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"

namespace {

using support::LibraryImage;
using support::LittleEndian;
using support::Member;
using support::TextField;

// Set by main before the first Seed call, which builds its paths from it.
std::string g_dir;
int g_count = 0;

void Seed(const std::string& name, const std::string& bytes) {
  support::WriteFile(g_dir + "/" + name, bytes);
  ++g_count;
}

// The character depends on the index alone: every 70th is a line feed and the others cycle through
// 26 codes from first. Text(3, 'k') is "klm"; in Text(71, 'a') index 69 is the line feed and index
// 70 is 's', since 70 % 26 is 18. From 'q' the cycle runs up to code 138, past ASCII.
std::string Text(size_t n, char first) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i % 70 == 69 ? '\n' : first + i % 26);
  return s;
}

// One index entry with the given fields, the name's length byte as given.
std::string Entry(const std::string& name, int32_t offset, uint32_t size, int name_len = -1) {
  // A length byte and 12 name bytes, then 4 of offset and 2 of size, make the 19 bytes by which
  // every index position here is reckoned. A negative offset is stored as its two's complement, so
  // -5 becomes FB FF FF FF.
  std::string e = TextField(name, 12, name_len);
  e += LittleEndian(static_cast<uint32_t>(offset), 4);
  e += LittleEndian(size, 2);
  return e;
}

std::string Head(int count, const std::string& desc = "Seed",
                 const std::string& author = "Corpus") {
  // One count byte and two fields of 1 + 36 bytes make 75. The count is written as given, whatever
  // number of entries the caller appends, which is how Malformed gets an index shorter than its
  // count.
  std::string h(1, static_cast<char>(count));
  h += support::TextField(desc, 36);
  h += support::TextField(author, 36);
  return h;
}

void ValidLibraries() {
  Seed("valid-empty", LibraryImage("Nothing here", "Nobody", {}));
  Seed("valid-one", LibraryImage("One", "Me", {{"README.TXT", "Hello, world.\r\n"}}));
  std::vector<Member> many;
  for (int i = 0; i < 12; ++i) {
    // Sizes run from 0 to 407 in steps of 37, so FILE0.TXT is empty.
    many.push_back({"FILE" + std::to_string(i) + ".TXT", Text(static_cast<size_t>(i * 37), 'a')});
  }
  Seed("valid-many", LibraryImage("Many files", "Someone", many));
  std::vector<Member> full;
  // 255 is the largest count that one byte holds.
  for (int i = 0; i < 255; ++i) full.push_back({"M" + std::to_string(i) + ".T", Text(3, 'k')});
  Seed("valid-255", LibraryImage("Full", "Max", full));
  Seed("valid-empty-member", LibraryImage("D", "A", {{"EMPTY", ""}, {"B.TXT", "b"}}));
  Seed("valid-20000", LibraryImage("Big", "A", {{"BIG.TXT", Text(20000, 'A')}}));
  Seed("valid-names", LibraryImage("Names", "A",
                                   {{"A", "1"},
                                    {"ABCDEFGH.IJK", "2"},
                                    {"lower.txt", "3"},
                                    {"!#$%&'()", "4"},
                                    {"-@^_`{}~.X", "5"},
                                    {"\x80\xE9\xFF.\xA0", "6"}}));
}

void Layouts() {
  // Data out of index order, with gaps the reader must never need.
  std::string lib = Head(3);
  // 75 + 57 = 132, the first byte behind three entries. The data below must match the offsets: 7 +
  // 13 puts B at base + 20, and 3 + 17 more put C at base + 40.
  const int32_t base = 75 + 19 * 3;
  lib += Entry("C.TXT", base + 40, 5);
  lib += Entry("A.TXT", base + 0, 7);
  lib += Entry("B.TXT", base + 20, 3);
  lib += "aaaaaaa" + std::string(13, '#') + "bbb" + std::string(17, '#') + "ccccc";
  Seed("gaps-out-of-order", lib);

  // X covers bytes 113 to 122 and Y 118 to 127, so 15 bytes of data serve two members of 10 and
  // the middle 5 belong to both.
  lib = Head(2) + Entry("X.TXT", 75 + 38, 10) + Entry("Y.TXT", 75 + 38 + 5, 10) + Text(15, 'x');
  Seed("overlapping", lib);

  Seed("duplicate-names",
       LibraryImage("Dup", "A",
                    {{"SAME.TXT", "first"}, {"SAME.TXT", "second"}, {"same.txt", "third"}}));
}

void Malformed() {
  // Count past the index.
  Seed("count-past-index", Head(5) + Entry("A.TXT", 75 + 19 * 5, 1) + Entry("B.TXT", 0, 0));
  Seed("count-255-no-index", Head(255));
  // The second entry breaks off after 3 of its 19 bytes. The literal is split because \x05AB would
  // be read as one escape.
  Seed("count-past-index-partial-entry", Head(2) + Entry("A.TXT", 113, 1) +
                                             "\x05"
                                             "AB");

  // Data that ends early.
  std::string lib =
      LibraryImage("Cut", "A", {{"A.TXT", Text(100, 'a')}, {"B.TXT", Text(100, 'b')}});
  Seed("truncated-data", lib.substr(0, lib.size() - 60));
  // Keeps 113 bytes, the header and both entries, so the index is whole but points at nothing.
  Seed("truncated-all-data", lib.substr(0, 75 + 19 * 2));
  Seed("offset-past-end", Head(1) + Entry("A.TXT", 100000, 10) + "data");
  Seed("offset-negative", Head(1) + Entry("A.TXT", -5, 10) + "data");
  // Offset plus size does not fit in a signed 32-bit integer.
  Seed("offset-max", Head(1) + Entry("A.TXT", INT32_MAX, 65535));

  // Sizes over the copy buffer.
  Seed("size-over-20000", Head(1) + Entry("BIG.TXT", 94, 30000) + Text(30000, 'q'));
  // The largest size two bytes can state. As with its neighbours, offset 94 (75 + 19) is right and
  // all the data is present, so only the size is out of range.
  Seed("size-65535", Head(1) + Entry("BIG.TXT", 94, 65535) + Text(65535, 'r'));
  Seed("size-20001", Head(1) + Entry("BIG.TXT", 94, 20001) + Text(20001, 's'));

  // Length bytes larger than their fields.
  std::string h(1, '\x01');
  h += std::string(1, '\xC8') + Text(36, 'd');
  // 0x25 is 37, one more than the field holds; the description above claims 200.
  h += std::string(1, '\x25') + Text(36, 'e');
  Seed("length-bytes-over-header", h + Entry("A.TXT", 94, 2) + "hi");
  Seed("length-byte-over-name", Head(1) + Entry("ABCDEFGHIJKL", 94, 2, 255) + "hi");
  // The name fills all 12 bytes, so a thirteenth character would be the offset's low byte, 94 or
  // '^'.
  Seed("length-byte-13", Head(1) + Entry("ABCDEFGH.TXT", 94, 2, 13) + "hi");

  // Names that are not plain file names.
  const char* const kBadNames[] = {
      "",        ".",       "..",       "..\\EVIL.TXT", "\\ROOT.TXT", "C:X.TXT",
      "A/B.TXT", "A\\B",    "CON",      "NUL.TXT",      "com1",       "TOOLONGNAME.T",
      "A.B.C",   "A B.TXT", "\x01.TXT", "A.",           ".TXT",       "ABC.DEFG",
      "LIB.TFL", "lib.tfl", "*.*",      "A?.TXT",       "A\"B",       "A<B>.TXT",
      "A|B",     "A+B.TXT", "A=B;C",    "A,B[C]",       "\x7F",       "\t",
  };
  int n = 0;
  for (const char* name : kBadNames) {
    // Seeds are numbered because many of these names could not serve as file names. The bad member
    // sits between two good ones, so a reader meets it with one file already behind it and one
    // still to come.
    Seed("bad-name-" + std::to_string(n++),
         LibraryImage("Bad", "A",
                      {{"GOOD.TXT", "before\r\n"}, {name, "bad\r\n"}, {"AFTER.TXT", "after\r\n"}}));
  }

  // Files too short for a header.
  const std::string valid = LibraryImage("Short", "A", {{"A.TXT", "x"}});
  for (size_t len = 0; len < 75; len += (len < 4 || len > 70) ? 1 : 9) {
    Seed("short-" + std::to_string(len), valid.substr(0, len));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  // Makes missing parent folders too and accepts a folder that already exists.
  std::filesystem::create_directories(g_dir);
  ValidLibraries();
  Layouts();
  Malformed();
  printf("%d seed libraries written to %s\n", g_count, g_dir.c_str());
  return 0;
}
