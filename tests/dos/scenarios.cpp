// The conformance table's scenarios in a folder, its DOS-only cases, and
// the keys and files they are made of.
#include "dos/scenarios.h"

#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/utf8.h"

namespace conformance {

using support::LibraryImage;
using support::MakeDirs;
using support::Member;
using support::WriteFile;

// --- Keys -----------------------------------------------------------------

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key{static_cast<uint8_t>(c), 0, false});
  return keys;
}
Key Extended(uint8_t scan) { return Key{0, scan, false}; }

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Key> operator+(std::vector<Key> a, const Key& b) {
  a.push_back(b);
  return a;
}

// The keys as the Linux build reads them from a pipe: a byte each, CR for
// Enter, and a NUL for an extended key (the NUL's own scan code follows it,
// and is dropped as any extended key's is).
std::string LinuxKeys(const std::vector<Key>& keys) {
  std::string bytes;
  for (const Key& k : keys) {
    if (!k.brk) bytes += static_cast<char>(k.code);
  }
  return bytes;
}

// The keys as MVRUN types them: BIOS keystrokes in hexadecimal.
std::string DosKeys(const std::vector<Key>& keys) {
  std::string text;
  char buf[8];
  for (const Key& k : keys) {
    if (k.brk) {
      text += " BRK";
      continue;
    }
    snprintf(buf, sizeof buf, " %02X%02X", k.scan, k.code);
    text += buf;
  }
  return text;
}

// --- Files ----------------------------------------------------------------

// Some lines of text, different for each seed.
std::string Text(size_t size, int seed) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) {
    if (i % 40 == 39) {
      s += "\r\n";
    } else {
      s += static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed) * 3) % 26);
    }
  }
  s.resize(size);
  return s;
}

std::string Old() {
  return LibraryImage("Stories of the old days", "A. Writer",
                      {{"OLD.TXT", Text(50, 1)}, {"NOTES.TXT", Text(120, 2)}});
}

void Texts(const std::string& dir) {
  WriteFile(dir + "/TEXTS/A.TXT", Text(300, 3));
  WriteFile(dir + "/TEXTS/NOTES.TXT", Text(1200, 4));
  WriteFile(dir + "/TEXTS/EMPTY.TXT", "");
}

std::string ThreeMembers() {
  return LibraryImage("Three texts", "Ann",
                      {{"A.TXT", Text(200, 5)}, {"B.TXT", Text(20000, 6)}, {"C.TXT", ""}});
}

namespace {

// A library written by hand: the header, then the given index entries and
// bytes as they are.
std::string Raw(uint8_t count,
                const std::vector<std::tuple<std::string, uint32_t, uint16_t>>& index,
                const std::string& data) {
  std::string lib(1, static_cast<char>(count));
  lib += support::TextField("Hand made", 36);
  lib += support::TextField("Tester", 36);
  for (const auto& [name, offset, size] : index) {
    lib += support::TextField(name, 12);
    lib += support::LittleEndian(offset, 4);
    lib += support::LittleEndian(size, 2);
  }
  return lib + data;
}

std::string Dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ".\\";
  return s;
}

}  // namespace

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

Scenario Sc(const char* name, std::function<void(const std::string& dir)> make,
            std::vector<std::string> args, std::vector<Key> keys) {
  Scenario s;
  s.name = name;
  s.make = std::move(make);
  s.args = std::move(args);
  s.keys = std::move(keys);
  return s;
}

std::vector<Scenario> Scenarios() {
  const auto texts = [](const std::string& d) { Texts(d); };
  const auto lib_and_texts = [](const std::string& d) {
    Texts(d);
    WriteFile(d + "/LIB.TFL", Old());
  };
  const auto three = [](const std::string& d) { WriteFile(d + "/LIB.TFL", ThreeMembers()); };
  std::vector<Scenario> s;
  s.push_back(Sc("NOARGS", nullptr, {}).Mono());
  s.push_back(Sc("ONEARG", nullptr, {"lib"}));
  // Enter on the empty line does nothing; Backspace, Ctrl-C, Escape, Tab,
  // cursor left and F1 change nothing either; 130 is kept and 255 dropped;
  // spaces at both ends go; past 36 characters nothing is taken.
  s.push_back(Sc("TYPED", texts, {"lib", "texts"},
                 std::vector<Key>{kEnter} + Typed("  Stories") + kBackspace + Typed("y\x03\x1b\t") +
                     Extended(75) + Extended(59) + Typed("\x82\xff  ") + kEnter +
                     Typed("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ") + kBackspace + Typed("!") +
                     kEnter)
                  .Mono());
  s.push_back(Sc("REUSE", lib_and_texts, {"lib", "texts"}));
  s.push_back(Sc("REWRITE", lib_and_texts, {"lib", "texts", "-r"},
                 Typed("New header") + kEnter + Typed("Someone else") + kEnter));
  // Commands count only as whole arguments: a name with -R or -X in it
  // keeps the header and packs, and a command in the place of a name
  // brings up the usage screen.
  s.push_back(Sc("BOOK-R",
                 [](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/BOOK-R.TFL", Old());
                 },
                 {"BOOK-R.TFL", "texts"}));
  s.push_back(Sc("OLDXMAS",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/OLD-XMAS/ANN.TXT", Text(90, 11));
                 },
                 {"lib", "OLD-XMAS"}));
  // Also where the program's own path names DISP.
  s.push_back(Sc("CMDFIRST", three, {"-x", "lib", "out"}).From("DISPLAY"));
  s.push_back(Sc("CMDDIR", three, {"lib", "/r"}));
  s.push_back(Sc("XLATER", three, {"lib", "out", "more", "/x"}));
  s.push_back(Sc("XEXIST",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   WriteFile(d + "/OUT/A.TXT", Text(5000, 7));
                   WriteFile(d + "/OUT/KEEP.TXT", "kept\r\n");
                 },
                 {"lib", "out", "-x"})
                  .Mono());
  // Ctrl-C while the second member is written: it and the first are
  // whole, the third is not made; while the second is packed: the old
  // library stays, the temporary goes.
  s.push_back(Sc("XBREAK", three, {"lib", "out", "-x"}).BreakAtWrite(2));
  // (One file: DOS lists a folder in its own order.)
  s.push_back(Sc("CBREAK",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/TEXTS/ONLY.TXT", Text(900, 14));
                 },
                 {"lib", "texts"})
                  .BreakAtWrite(3));
  // Over files of the members' names, each member is written beside its
  // file and takes its place when whole; a file of the side name is left
  // alone.
  s.push_back(Sc("XOVER",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   WriteFile(d + "/OUT/A.TXT", Text(300, 8));
                   WriteFile(d + "/OUT/B.TXT", "old B\r\n");
                   WriteFile(d + "/OUT/A.$$0", "not the program's\r\n");
                 },
                 {"lib", "out", "-x"}));
  s.push_back(Sc("XNESTED", three, {"LIB.TFL", "out\\a\\b", "-X"}));
  s.push_back(Sc("XREL",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   MakeDirs(d + "/SUB");
                 },
                 {"..\\lib.tfl", "..\\out2", "-x"})
                  .In("SUB"));
  s.push_back(Sc("SLASHX", three, {"lib", "out", "/X"}));
  s.push_back(Sc("XEMPTY",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", LibraryImage("Nothing", "Nobody", {}));
                 },
                 {"lib", "out", "-x"}));
  // The refusals of both modes.
  s.push_back(Sc("RDIRFILE",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   WriteFile(d + "/OUT", "a file\r\n");
                 },
                 {"lib", "out", "-x"}));
  s.push_back(
      Sc("RNOLIB", [](const std::string& d) { MakeDirs(d + "/OUT"); }, {"nolib", "out", "-x"}));
  s.push_back(Sc("RNOTDIR", texts, {"lib", "texts\\a.txt"}));
  s.push_back(Sc("RNODIR", texts, {"lib", "none"}));
  s.push_back(
      Sc("RNOFILE", [](const std::string& d) { MakeDirs(d + "/TEXTS/SUB"); }, {"lib", "texts"}));
  s.push_back(Sc("RLIBDIR",
                 [](const std::string& d) {
                   Texts(d);
                   MakeDirs(d + "/LIB.TFL");
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("RBIG",
                 [](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/TEXTS/BIG.TXT", Text(20001, 8));
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("RNAME",
                 [](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/TEXTS/A+B.TXT", "plus\r\n");
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("XBADNAME",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL",
                             Raw(2, {{"GOOD.TXT", 113, 5}, {"..\\EVIL", 118, 4}}, "good!evil"));
                 },
                 {"lib", "out", "-x"}));
  s.push_back(Sc(
      "XDEVICE",
      [](const std::string& d) {
        WriteFile(d + "/LIB.TFL", Raw(2, {{"GOOD.TXT", 113, 5}, {"CON.TXT", 118, 4}}, "good!cons"));
      },
      {"lib", "out", "-x"}));
  s.push_back(
      Sc("XSELF",
         [](const std::string& d) {
           WriteFile(d + "/LIB.TFL", Raw(2, {{"A.TXT", 113, 5}, {"LIB.TFL", 118, 4}}, "aaaa!self"));
         },
         {"lib", ".", "-x"}));
  // Progress lines longer than the row wrap. DOS takes paths of up to 79
  // characters, so these stay below that.
  s.push_back(Sc("WRAP", lib_and_texts, {"lib", Dots(30) + "TEXTS"}));
  s.push_back(Sc("XWRAP",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", LibraryImage("Long names", "Wrapper",
                                                          {{"LONGNAME.TXT", Text(30, 9)},
                                                           {"OTHERONE.TXT", Text(40, 10)}}));
                   MakeDirs(d + "/OUT");
                 },
                 {"lib", Dots(26) + "OUT", "-x"}));
  // More files than a library holds are counted and refused, naming the
  // files that cannot go in; more of those than the screen holds end in a
  // row that counts the rest. A library of 255 members unpacks.
  s.push_back(Sc("MANY",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Old());
                   char name[16];
                   for (int i = 0; i < 298; ++i) {
                     snprintf(name, sizeof name, "/TEXTS/F%03d.TXT", i);
                     WriteFile(d + name, Text(static_cast<size_t>(20 + i), i));
                   }
                   WriteFile(d + "/TEXTS/BIG.TXT", Text(20001, 1));
                   WriteFile(d + "/TEXTS/A+B.TXT", "plus\r\n");
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("RALL",
                 [](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/TEXTS/A+B.TXT", "plus\r\n");
                   char name[24];
                   for (int i = 0; i < 20; ++i) {
                     snprintf(name, sizeof name, "/TEXTS/BIG%02d.TXT", i);
                     WriteFile(d + name, Text(20001, i));
                   }
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("XMANY",
                 [](const std::string& d) {
                   std::vector<Member> members;
                   char name[16];
                   for (int i = 0; i < 255; ++i) {
                     snprintf(name, sizeof name, "M%03d.TXT", i);
                     members.push_back({name, Text(static_cast<size_t>(i * 3), i)});
                   }
                   WriteFile(d + "/LIB.TFL", LibraryImage("Many", "Many", members));
                 },
                 {"lib", "out", "-x"}));
  // Damaged libraries: a Count past the index, members out of order with
  // the last one cut short.
  s.push_back(
      Sc("COUNT100",
         [](const std::string& d) {
           WriteFile(d + "/LIB.TFL", Raw(100, {{"A.TXT", 113, 3}, {"B.TXT", 116, 3}}, "aaabbb"));
         },
         {"lib", "out", "-x"}));
  s.push_back(Sc("DISORDER",
                 [](const std::string& d) {
                   WriteFile(
                       d + "/LIB.TFL",
                       Raw(3, {{"THIRD.TXT", 142, 4}, {"FIRST.TXT", 132, 5}, {"LAST.TXT", 146, 50}},
                           "first!third-last, cut short"));
                 },
                 {"lib", "out", "-x"}));
  s.push_back(Sc("XRO",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   chmod((d + "/LIB.TFL").c_str(), 0444);
                 },
                 {"lib", "out", "-x"}));
  // A folder where a member goes: the I/O error report, then its cause in
  // words, the member's name and how many members came out whole.
  s.push_back(Sc("XDIRAT",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   MakeDirs(d + "/OUT/B.TXT");
                 },
                 {"lib", "out", "-x"}));
  // After the two names, an argument that is no command refuses the run
  // before anything is read or made; in extraction a plain word is a
  // member's name or mask, and one that takes no member refuses the run
  // before any member is written.
  s.push_back(Sc("NEARMISS", three, {"lib", "out", "-xv"}));
  s.push_back(Sc("CPLAIN", lib_and_texts, {"lib", "texts", "more"}));
  s.push_back(Sc("XNAMES", three, {"lib", "out", "c.txt", "/x", "a*.*", "A.TXT"}));
  s.push_back(Sc("XNOMATCH",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   WriteFile(d + "/OUT/A.TXT", "kept\r\n");
                 },
                 {"lib", "out", "-x", "a.txt", "zzz.txt"}));
  // A damaged library unpacks what is there and names what is not: a name
  // taken twice, a member cut short.
  s.push_back(
      Sc("XDAMAGED",
         [](const std::string& d) {
           WriteFile(
               d + "/LIB.TFL",
               Raw(3, {{"SAME.TXT", 132, 2}, {"same.txt", 134, 2}, {"A2.TXT", 136, 50}}, "s1s2a"));
         },
         {"lib", "out", "-x"}));
  // Right after an argument that holds DISP, a word is no command and is
  // not refused either.
  s.push_back(Sc("DISPWORD",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/DISPLAY/ANN.TXT", Text(90, 12));
                 },
                 {"lib", "display", "more"}));
  // A file that is no library is never packed over.
  s.push_back(Sc("NOTLIB",
                 [](const std::string& d) {
                   Texts(d);
                   std::string png = "\x89PNG\r\n\x1a\n";
                   for (int i = 0; i < 300; ++i) png += static_cast<char>(i * 37);
                   WriteFile(d + "/PHOTO.PNG", png);
                 },
                 {"photo.png", "texts"}));
  // A command right behind an argument that names DISP does not count.
  s.push_back(Sc("DISP",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/DISPLAY/ANN.TXT", Text(90, 12));
                 },
                 {"lib", "display", "-x"}));
  // Stored names in lower case are made in upper case.
  s.push_back(
      Sc("XLOWER",
         [](const std::string& d) {
           WriteFile(d + "/LIB.TFL",
                     LibraryImage("Lower", "Case", {{"low.txt", "low\r\n"}, {"MiXeD.Txt", "mix"}}));
         },
         {"lib", "out", "-x"}));
  // What an interrupted DOS replace leaves: the old library aside with the
  // name free, or the new one in place and the old one not yet dropped. Both
  // programs name the backup and the temporary alike.
  const std::string backup = support::BackupOf("LIB.TFL");
  const std::string temporary = support::TemporaryOf("LIB.TFL");
  s.push_back(Sc("RESTORE",
                 [=](const std::string& d) { WriteFile(d + "/" + backup, ThreeMembers()); },
                 {"lib", "out", "-x"}));
  s.push_back(Sc("LEFTOVER",
                 [=](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/" + backup, ThreeMembers());
                   WriteFile(d + "/" + temporary, "half a library");
                 },
                 {"lib", "texts"}));
  // A sibling's run leaves LIB.TFL's backup as it is, and makes its own
  // library beside it.
  s.push_back(Sc("SIBLING",
                 [=](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/" + backup, ThreeMembers());
                   WriteFile(d + "/LIB.DAT", Old());
                 },
                 {"lib.dat", "texts"}));
  // LIBAO5IG.TFL, whose hashed side names of old were LIB.TFL's, shares
  // nothing with it: LIB.TFL's set-aside old library, today's and an
  // earlier version's, stays as it is.
  s.push_back(Sc("SIBHASH",
                 [=](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/" + backup, ThreeMembers());
                   WriteFile(d + "/LIB0N27D.$$~", ThreeMembers());
                   WriteFile(d + "/LIBAO5IG.TFL", Old());
                 },
                 {"libao5ig", "texts"}));
  // Names of the program's own side files as the library, and a file where
  // the side folder would be.
  s.push_back(Sc("RSIDELIB", lib_and_texts, {"morvane.$$$\\lib", "texts"}));
  s.push_back(Sc("RSIDEEXT", lib_and_texts, {"lib0n27d.$$$", "texts"}));
  s.push_back(Sc("SIDEFILE",
                 [=](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/LIB.TFL", Old());
                   WriteFile(d + "/MORVANE.$$$", "a file of its own");
                 },
                 {"lib", "texts"}));
  // A dot at the end of a name goes, as DOS takes it; a device is no folder
  // to extract into.
  s.push_back(
      Sc("DOTLIB", texts, {"notes.", "texts"}, Typed("Dot") + kEnter + Typed("End") + kEnter));
  s.push_back(Sc("DOTDIR", three, {"lib", "out.", "-x"}));
  s.push_back(Sc("RCLOCK", three, {"lib", "clock$", "-x"}));
  s.push_back(Sc("RCLOCKIN", three, {"lib", "out\\clock$\\x", "-x"}));
  // The library inside the directory it packs, with a temporary a killed
  // run left: neither is packed.
  s.push_back(Sc("SELFPACK",
                 [=](const std::string& d) {
                   Texts(d);
                   WriteFile(d + "/TEXTS/LIB.TFL", Old());
                   WriteFile(d + "/TEXTS/" + temporary, "left by a killed run");
                 },
                 {"texts\\lib", "texts"}));
  // A drive alone is its current directory; a root or a drive names no
  // library; a name no DOS file can have is refused where it stands.
  s.push_back(Sc("XDRIVE", three, {"lib", "c:", "-x"}));
  s.push_back(Sc("CDRIVE", lib_and_texts, {"..\\lib.tfl", "C:"}).In("TEXTS"));
  s.push_back(Sc("RROOTLIB", texts, {"\\", "texts"}));
  s.push_back(Sc("RDRVLIB", three, {"c:\\", "out", "-x"}));
  s.push_back(Sc("RWILDLIB", texts, {"*.*", "texts"}));
  s.push_back(Sc("RWILDDIR", three, {"lib", "a?b", "-x"}));
  s.push_back(Sc("RWILDSRC", texts, {"lib", "w*.?"}));
  s.push_back(Sc("RBARDIR", three, {"lib", "a|b", "-x"}));
  s.push_back(Sc("RDEVDIR", three, {"lib", "con", "-x"}));
  s.push_back(Sc("RDEVSRC", texts, {"lib", "aux"}));
  s.push_back(Sc("BREAK", texts, {"lib", "texts"}, {kBreak}).Mono());
  // The listing: a whole library, a damaged one with a row for each kind of
  // damage, and one whose count runs past the index.
  s.push_back(Sc("LIST", three, {"--list", "lib"}).Mono());
  s.push_back(Sc("LISTBAD",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Raw(5,
                                                 {{"GOOD.TXT", 170, 3},
                                                  {"PAST.TXT", 171, 50},
                                                  {"INDEX.TXT", 80, 4},
                                                  {"..\\EVIL", 170, 1},
                                                  {"CON.TXT", 170, 2}},
                                                 "abc"));
                 },
                 {"--list", "lib"}));
  // Names used twice (also in another case), control codes in the texts
  // and a name, and the largest numbers the fields hold.
  s.push_back(Sc("LISTODD",
                 [](const std::string& d) {
                   std::string lib(1, '\4');
                   lib += support::TextField("Line\r\nTwo\bX\a", 36) + support::TextField(
                                                                           "\x01"
                                                                           "Ann",
                                                                           36);
                   for (const auto& [name, offset, size] :
                        std::vector<std::tuple<std::string, uint32_t, uint16_t>>{
                            {"A.TXT", 151, 1},
                            {"A\r\n.TXT", 151, 1},
                            {"a.txt", 152, 1},
                            {"BIG.TXT", 0x80000000u, 65535}}) {
                     lib += support::TextField(name, 12) + support::LittleEndian(offset, 4) +
                            support::LittleEndian(size, 2);
                   }
                   WriteFile(d + "/LIB.TFL", lib + "ab");
                 },
                 {"--list", "lib"}));
  s.push_back(Sc("LISTCUT",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Raw(3, {{"A.TXT", 94, 1}}, "a"));
                 },
                 {"--list", "lib"}));
  // Started in a 40-column mode and in a graphics mode: the same 80x25
  // screen.
  s.push_back(Sc("MODE1", lib_and_texts, {"lib", "texts"}).Options("mode=1"));
  s.push_back(Sc("MODE19", lib_and_texts, {"lib", "texts"}).Options("mode=19"));
  // A drive that does not exist (Q:): each mode's message at its own step;
  // the directory is made before the library is looked for.
  s.push_back(Sc("QDIR", texts, {"lib", "q:\\texts"}));
  s.push_back(Sc("QDIRX", three, {"lib", "q:\\out", "-x"}));
  s.push_back(Sc("QLIBX", texts, {"q:\\lib", "out2", "-x"}));
  s.push_back(Sc("QLIB", texts, {"q:\\lib", "texts"}));
  s.push_back(Sc("QLIBNONE", texts, {"q:\\lib", "none"}));
  // Offsets anywhere in 32 bits: past the end, a read finds nothing.
  s.push_back(Sc("XWILD",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", Raw(4,
                                                 {{"HERE.TXT", 151, 4},
                                                  {"LAST.TXT", 0xFFFFFFFF, 10},
                                                  {"HALF.TXT", 0x80000000, 10},
                                                  {"WRAP.TXT", 0xFFFFFFF0, 20000}},
                                                 "here"));
                 },
                 {"lib", "out", "-x"}));
  // The I/O error report below a progress text that wrapped: on a row of
  // its own, nothing of the text behind it.
  s.push_back(Sc("XREPORT",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", LibraryImage("Long names", "Wrapper",
                                                          {{"OTHERONE.TXT", Text(40, 10)},
                                                           {"LONGNAME.TXT", Text(30, 9)}}));
                   MakeDirs(d + "/OUT/LONGNAME.TXT");
                 },
                 {"lib", Dots(26) + "OUT", "-x"}));
  for (Scenario& disk : DiskScenarios()) s.push_back(std::move(disk));
  for (Scenario& accented : AccentedScenarios()) s.push_back(std::move(accented));
  return s;
}

void PrintTo(const DosOnly& d, std::ostream* os) { *os << d.name; }

std::vector<DosOnly> DosOnlyCases() {
  const auto texts = [](const std::string& d) { Texts(d); };
  return {
      // Less than the whole 64 KB segment.
      {"LOWMEM", texts, "lib texts", "mem=2048", 255, "This program needs 64 KB of free memory."},
      // Device names, whatever the extension, are never taken for a library.
      {"NULLIB", texts, "nul texts", "", 255, "Invalid library filename."},
      {"CONLIB", texts, "con.tfl . -x", "", 255, "Specified library file does not exist."},
      // No free handle: an I/O error, never a refusal that misstates the
      // folder or the library.
      {"FEWFILE1", texts, "lib texts", "files=15", 4, "Runtime error 004 at 05"},
      {"FEWFILE2", [](const std::string& d) { WriteFile(d + "/LIB.TFL", ThreeMembers()); },
       "lib out -x", "files=15", 4, "Runtime error 004 at 05"},
      // DOS users type the listing's word in any case.
      {"LISTCAPS", [](const std::string& d) { WriteFile(d + "/LIB.TFL", ThreeMembers()); },
       "--LIST lib", "", 0, "3 members, 20200 bytes"},
  };
}

}  // namespace conformance
