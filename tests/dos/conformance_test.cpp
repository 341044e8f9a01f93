// The Linux build and MORVANE.COM on the same scenarios, compared: every
// file the run leaves in its folder (the library's bytes among them), the
// exit code, and the whole 80x25 text page, character and attribute of each
// cell.
//
// Each scenario is a folder of files, a command line and the keys to type.
// The Linux program (the tests' build of it, tests/instrumented/main.cpp)
// runs in the folder on a pseudo-terminal (so that its standard output is
// the screen, as on DOS), the keys coming through a pipe; it leaves its text
// page in a file (MORVANE_SCREEN_DUMP). The folder is
// then made again as it was, and once every scenario has had its Linux run,
// one DOSBox start runs MVRUN.COM for each: it types the keys through the
// BIOS, runs MORVANE.COM and writes its exit code and text page. A few
// scenarios run once more on a Hercules machine (text buffer at B000).
//
// DOSBox mounts the host's root as C:, the drive the Linux build sees, and
// the scratch folder has a short name in /tmp, so that every path reads the
// same in both builds and nothing needs normalising.
//
// MORVANE.EXE (built by the windows preset) runs the same scenarios under
// Wine, in a scratch prefix of this run whose drive C: holds a folder of the
// same name, C:\TMP\MC..., made the same way: WINRUN.EXE runs each scenario
// in one console on a pseudo-terminal, the keys through a pipe as for the
// Linux build, and reads the text page back from the console's cells.
//
// The scenarios with names DOSBox 0.74 cannot open (codes above 127) run in
// DOSBox-X instead (dosboxx_runner.h), under node, on a copy of their
// folders laid out as C:\TMP\MC... there too.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dosboxx_runner.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/scratch.h"
#include "support/utf8.h"
#include "support/wine.h"
#include "util/dos_rules.h"

namespace {

namespace fs = std::filesystem;
using support::LibraryImage;
using support::Member;

// --- Keys -----------------------------------------------------------------

struct Key {
  uint8_t code;  // the character; 0 for an extended key
  uint8_t scan;  // its scan code (what an extended key holds)
  bool brk;      // Ctrl-Break
};

std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key{static_cast<uint8_t>(c), 0, false});
  return keys;
}
const Key kEnter{13, 0x1C, false};
const Key kBackspace{8, 0x0E, false};
const Key kBreak{0, 0, true};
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

using support::MakeDirs;
using support::ReadFile;
using support::WriteFile;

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

// --- Scenarios ------------------------------------------------------------

// A file only a FAT disk can hold as such: hidden or system, or the filler
// of a full disk. The host folder has no counterpart.
struct DiskOnly {
  std::string path;  // below the disk's root, with "/"
  std::string bytes;
  const char* attributes;  // for mattrib: "+h", "+s", "" ...
};

enum class Disk : uint8_t { kFolder, kFloppy, kHard };

struct Scenario {
  std::string name;  // the folder, a DOS name
  std::function<void(const std::string& dir)> make;
  std::vector<std::string> args;
  std::vector<Key> keys;
  std::string cwd;          // below the folder, "" for the folder itself
  std::string program_dir;  // below the scratch root, where the program lies
  bool mono = false;        // also on a Hercules machine
  std::string dos_options;  // for MVRUN: "mode=1" starts in that video mode
  // Names with codes above 127 (UTF-8 on the host, code page 437 in DOS),
  // which DOSBox 0.74 cannot open: DOSBox-X runs it instead.
  bool accented = false;
  std::string not_on_windows;  // why the Wine column cannot compare it
  // On a disk image (DOS) and a drive of its own over the folder (Linux):
  // the folder is the disk's root, and `cwd` lies on that drive.
  Disk disk = Disk::kFolder;
  std::vector<DiskOnly> disk_only;
  // A full disk: the image is filled but for this many clusters of 512
  // bytes, and the Linux run may write files of `file_limit` bytes at most
  // (RLIMIT_FSIZE), the room the file that fills the disk finds there.
  uint32_t free_clusters = 0;
  long file_limit = 0;
  // Ctrl-C during the work: right before the program's n-th write to a
  // file, the break key (Ctrl-Break in DOS, SIGINT for the Linux build,
  // which stops itself there); 0 for none. Wine has no way to come in at
  // that moment: such a scenario is not run there.
  int break_at_write = 0;

  char Drive() const { return disk == Disk::kFloppy ? 'A' : disk == Disk::kHard ? 'D' : 'C'; }

  Scenario In(const std::string& sub) const {
    Scenario s = *this;
    s.cwd = sub;
    return s;
  }
  Scenario From(const std::string& dir) const {
    Scenario s = *this;
    s.program_dir = dir;
    return s;
  }
  Scenario Mono() const {
    Scenario s = *this;
    s.mono = true;
    return s;
  }
  Scenario Options(const std::string& options) const {
    Scenario s = *this;
    s.dos_options = options;
    return s;
  }
  Scenario Accented() const {
    Scenario s = *this;
    s.accented = true;
    return s;
  }
  Scenario BreakAtWrite(int n) const {
    Scenario s = *this;
    s.break_at_write = n;
    s.dos_options = "break=" + std::to_string(n);
    return s;
  }
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

Scenario Sc(const char* name, std::function<void(const std::string& dir)> make,
            std::vector<std::string> args, std::vector<Key> keys = {}) {
  Scenario s;
  s.name = name;
  s.make = std::move(make);
  s.args = std::move(args);
  s.keys = std::move(keys);
  return s;
}

std::string Dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ".\\";
  return s;
}

// --- Disks ------------------------------------------------------------------

// The same scenario on a FAT12 1.44 MB floppy image (A:) and on a FAT16
// hard disk image (D:), made from nothing for each run; a "%" in the
// arguments is the drive's letter. The folder made for it is the disk's
// root.
std::vector<Scenario> OnDisks(const char* name, std::function<void(const std::string& dir)> make,
                              const std::vector<std::string>& args, std::vector<Key> keys = {},
                              const std::string& cwd = "") {
  std::vector<Scenario> both;
  for (const Disk disk : {Disk::kFloppy, Disk::kHard}) {
    Scenario s = Sc("", make, args, keys);
    s.name = std::string(disk == Disk::kFloppy ? "F" : "H") + name;
    s.disk = disk;
    s.cwd = cwd;
    for (std::string& a : s.args) {
      for (char& c : a) {
        if (c == '%') c = s.Drive();
      }
    }
    both.push_back(std::move(s));
  }
  return both;
}

std::vector<Scenario> DiskScenarios() {
  // The root of a disk: texts with and without an extension, an empty one,
  // a read-only one, a subdirectory, an old library; hidden and system
  // files only the disk has (and the volume label mkfs gave it).
  const auto root = [](const std::string& d) {
    WriteFile(d + "/A.TXT", Text(300, 3));
    WriteFile(d + "/NOTES", Text(1200, 4));
    WriteFile(d + "/EMPTY.TXT", "");
    WriteFile(d + "/RO.TXT", Text(90, 5));
    chmod((d + "/RO.TXT").c_str(), 0444);
    WriteFile(d + "/SUB/IN.TXT", Text(40, 6));
    WriteFile(d + "/LIB.TFL", Old());
  };
  const std::vector<DiskOnly> hidden = {{"HIDDEN.TXT", "hidden\r\n", "+h"},
                                        {"SYSTEM.TXT", "system\r\n", "+s"}};
  const std::vector<Member> members = {
      {"A.TXT", Text(700, 7)}, {"README", Text(50, 8)}, {"NOTE.TXT", Text(9, 9)}};
  std::vector<Scenario> all;
  const auto add = [&](std::vector<Scenario> both, const std::vector<DiskOnly>& only = {}) {
    for (Scenario& s : both) {
      s.disk_only = only;
      all.push_back(std::move(s));
    }
  };
  const std::vector<Key> header = Typed("Disk texts") + kEnter + Typed("Ann") + kEnter;
  // A drive's root as the directory, in the three ways DOS names it.
  add(OnDisks("ROOT", root, {"lib", "%:\\"}), hidden);
  add(OnDisks("ROOTB", root, {"lib2", "\\"}, header, "SUB"), hidden);
  add(OnDisks("ROOTC", root, {"%:\\lib3", "%:"}, header, "SUB"), hidden);
  const auto lib_in = [members](const std::string& sub) {
    return [members, sub](const std::string& d) {
      WriteFile(d + "/A.TXT", "to be overwritten");
      WriteFile(d + sub + "/LIB.TFL", LibraryImage("On a disk", "Bob", members));
    };
  };
  add(OnDisks("XROOT", lib_in(""), {"lib", "%:\\", "-x"}), hidden);
  add(OnDisks("XROOTB", lib_in("/SUB"), {"lib", "\\", "-x"}, {}, "SUB"), hidden);
  add(OnDisks("XROOTC", lib_in("/SUB"), {"sub\\lib", "%:", "-x"}), hidden);
  // Read-only files: one where a member goes, and the library itself.
  add(OnDisks("XRO",
              [](const std::string& d) {
                WriteFile(d + "/LIB.TFL", ThreeMembers());
                WriteFile(d + "/OUT/B.TXT", "read only\r\n");
                chmod((d + "/OUT/B.TXT").c_str(), 0444);
              },
              {"lib", "out", "-x"}));
  add(OnDisks("RLIBRO",
              [](const std::string& d) {
                Texts(d);
                WriteFile(d + "/LIB.TFL", Old());
                chmod((d + "/LIB.TFL").c_str(), 0444);
              },
              {"lib", "texts"}));
  // A listing longer than the screen: it scrolls.
  add(OnDisks("SCROLL",
              [](const std::string& d) {
                std::vector<Member> many;
                char name[16];
                for (int i = 0; i < 40; ++i) {
                  snprintf(name, sizeof name, "PART%02d.TXT", i);
                  many.push_back({name, Text(static_cast<size_t>(10 + i), i)});
                }
                WriteFile(d + "/LIB.TFL", LibraryImage("Forty parts", "Scroller", many));
              },
              {"--list", "lib"}));
  // A library cut short on a disk: packing over it is refused; unpacking
  // gives what is there and names what is not, and by name only what is
  // whole.
  const auto cut = [](const std::string& d) {
    const std::string whole =
        LibraryImage("Cut", "Short", {{"ONE.TXT", Text(3000, 40)}, {"TWO.TXT", Text(3000, 41)}});
    WriteFile(d + "/LIB.TFL", whole.substr(0, whole.size() - 1000));
    WriteFile(d + "/TEXTS/A.TXT", Text(300, 42));
  };
  add(OnDisks("RCUT", cut, {"lib", "texts"}));
  add(OnDisks("XCUT", cut, {"lib", "out", "-x"}));
  add(OnDisks("XCUTONE", cut, {"lib", "out", "one.*", "-x"}));
  // Full disks: the new library does not fit (the old one stays, and no
  // temporary is left), and a member does not fit (the ones before are
  // whole, it is taken out again; over a file of its name, that file stays
  // whole and the side file goes). The folder has only the files; the
  // image gets a filler that leaves the room, and the Linux run is held to
  // files of that room's size.
  for (Scenario& s : OnDisks("FULL",
                             [](const std::string& d) {
                               WriteFile(d + "/LIB.TFL", Old());
                               for (int i = 0; i < 3; ++i) {
                                 WriteFile(d + "/TEXTS/BIG" + std::to_string(i) + ".TXT",
                                           Text(20000, 20 + i));
                               }
                             },
                             {"lib", "texts"})) {
    s.free_clusters = 60;
    s.file_limit = 60 * 512;
    all.push_back(std::move(s));
  }
  for (Scenario& s : OnDisks("FULLX",
                             [](const std::string& d) {
                               WriteFile(d + "/LIB.TFL",
                                         LibraryImage("Full", "Disk",
                                                      {{"ONE.TXT", Text(3000, 30)},
                                                       {"TWO.TXT", Text(20000, 31)},
                                                       {"THREE.TXT", Text(10, 32)}}));
                             },
                             {"lib", "out", "-x"})) {
    // The new directory takes a cluster, ONE.TXT six.
    s.free_clusters = 20;
    s.file_limit = (20 - 1 - 6) * 512;
    all.push_back(std::move(s));
  }
  for (Scenario& s : OnDisks("FULLXO",
                             [](const std::string& d) {
                               WriteFile(d + "/LIB.TFL",
                                         LibraryImage("Full", "Disk",
                                                      {{"ONE.TXT", Text(3000, 30)},
                                                       {"TWO.TXT", Text(20000, 31)},
                                                       {"THREE.TXT", Text(10, 32)}}));
                               WriteFile(d + "/OUT/TWO.TXT", Text(5000, 33));
                             },
                             {"lib", "out", "-x"})) {
    // ONE.TXT takes six clusters; what is left of the room is the side
    // file's.
    s.free_clusters = 20;
    s.file_limit = (20 - 6) * 512;
    all.push_back(std::move(s));
  }
  return all;
}

// Names with codes above 127: UTF-8 on the host, where the Linux build
// takes them in code page 437, and code page 437 inside DOS.
std::vector<Scenario> AccentedScenarios() {
  const auto three = [](const std::string& d) { WriteFile(d + "/LIB.TFL", ThreeMembers()); };
  const std::vector<Key> header = Typed("Caf\x82 texts") + kEnter + Typed("\x8E") + kEnter;
  const auto texts_named = [](std::vector<std::string> names) {
    return [names](const std::string& d) {
      for (const std::string& n : names) WriteFile(d + "/TEXTS/" + n, "bytes of " + n + "\r\n");
    };
  };
  // Every code of the upper half in the member names, eleven a name.
  std::vector<Member> members = {{"CAF\x82.TXT", Text(30, 1)}};
  std::string name;
  for (int code = 128; code < 256; ++code) {
    name += static_cast<char>(code);
    if (name.size() == 8) name += '.';
    if (name.size() == 12 || code == 255) {
      members.push_back({name, Text(20 + members.size(), static_cast<int>(members.size()))});
      name.clear();
    }
  }
  const std::string library = LibraryImage("\x80 la carte", "\x9A", members);
  std::vector<Scenario> s;
  // Two bytes and three bytes a character, and the no-break space (code
  // 255).
  s.push_back(Sc("APACK",
                 texts_named({"café.txt", "résumé.txt", "naïveté.txt", "año", "ÉTÉ.½", "x≈y.txt",
                              "░▒▓█.box", "₧", "π≈3.14", "A\u00A0B.TXT"}),
                 {"lib", "texts"}, header)
                  .Accented());
  // Only a to z fold: é and É are two names. Not so to Windows, which
  // opens one of the two files for both.
  Scenario fold =
      Sc("AFOLD", texts_named({"café.txt", "cafÉ.txt"}), {"lib", "texts"}, header).Accented();
  fold.not_on_windows = "Windows takes é and É for one name";
  s.push_back(fold);
  // Each made under its UTF-8 name, CAF\x82.TXT over the file of that name.
  // (Over café.txt DOSBox-X would leave the name in DOS's case, as it does
  // for a.txt: the case of a host name is no part of DOS.)
  s.push_back(Sc("AEXTRACT",
                 [=](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", library);
                   WriteFile(d + "/OUT/CAFé.TXT", "old\r\n");
                 },
                 {"lib", "out", "-x"})
                  .Accented());
  // The Windows console keeps code 255 as the blank it shows, so the
  // listing leaves it to the names above.
  std::vector<Member> listed = members;
  listed.back().name.pop_back();
  s.push_back(Sc("ALIST",
                 [=](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", LibraryImage("\x80 la carte", "\x9A", listed));
                 },
                 {"--list", "lib"})
                  .Accented());
  // Directory arguments: one to pack, found by the case rule; a new one to
  // extract into, made under its DOS name; an empty one that exists.
  s.push_back(Sc(
                  "ADIRPACK",
                  [](const std::string& d) { WriteFile(d + "/données/A.TXT", Text(40, 1)); },
                  {"lib", "données"}, header)
                  .Accented());
  s.push_back(Sc("ADIRNEW", three, {"lib", "sortie_é", "-x"}).Accented());
  s.push_back(Sc("ADIROLD",
                 [](const std::string& d) {
                   WriteFile(d + "/LIB.TFL", ThreeMembers());
                   MakeDirs(d + "/résumés");
                 },
                 {"lib", "résumés", "-x"})
                  .Accented());
  // The working directory and the program's own folder, shown in DOS
  // characters.
  s.push_back(Sc(
                  "ACWD", [](const std::string& d) { Texts(d + "/été"); }, {"lib", "texts"}, header)
                  .In("été")
                  .Accented());
  s.push_back(Sc("APROG", nullptr, {}).From("ÉTÉ").Accented());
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

// What only DOS has: each run must end with its exit code and a line that
// says why, having written nothing.
struct DosOnly {
  const char* name;
  std::function<void(const std::string& dir)> make;
  std::string tail;
  std::string options;  // for MVRUN
  int exit_code;
  std::string line;
};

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

// --- Runs -----------------------------------------------------------------

struct Outcome {
  int exit_code = -1;
  std::string screen;  // 4,000 bytes: character, attribute, cell by cell
  int columns = 80;    // of the video mode the DOS run left
  support::Tree files;
  std::string problem;  // why there is no outcome
};

std::string Join(const std::vector<std::string>& args, const std::string& sep) {
  std::string s;
  for (size_t i = 0; i < args.size(); ++i) s += (i ? sep : "") + args[i];
  return s;
}

// The Linux program on an 80x25 pseudo-terminal, keys from a pipe. With a
// break, the keys' pipe stays open and SIGINT comes once the first prompt
// is on the screen.
Outcome RunLinux(const std::string& program, const Scenario& sc, const std::string& cwd,
                 const std::string& dump, const std::string& drive_root) {
  Outcome o;
  int in[2];
  if (pipe(in) != 0) {
    o.problem = "pipe";
    return o;
  }
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    o.problem = "forkpty";
    return o;
  }
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("MORVANE_SCREEN_DUMP", dump.c_str(), 1);
    // The grid, as DOS draws it, whatever terminal CI runs under.
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    if (sc.break_at_write != 0) {
      setenv("MORVANE_PAUSE", ("write:" + std::to_string(sc.break_at_write)).c_str(), 1);
    }
    if (sc.disk != Disk::kFolder) {
      setenv("MORVANE_TEST_DRIVE", (std::string(1, sc.Drive()) + "=" + drive_root).c_str(), 1);
    }
    if (sc.file_limit != 0) {
      // A write past the limit is cut short, as on a full disk, instead of
      // ending the program.
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit {
        static_cast<rlim_t>(sc.file_limit), static_cast<rlim_t>(sc.file_limit)
      };
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<std::string> args = {program};
    args.insert(args.end(), sc.args.begin(), sc.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  bool wants_break = false;
  for (const Key& k : sc.keys) wants_break |= k.brk;
  const std::string keys = LinuxKeys(sc.keys);
  if (!keys.empty() &&
      write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    o.problem = "writing the keys";
  }
  if (!wants_break) close(in[1]);
  std::string output;
  bool broke = false;
  int status = 0;
  bool exited = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exited) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) output.append(buf, static_cast<size_t>(n));
    }
    if (wants_break && !broke && output.find("description:") != std::string::npos) {
      kill(pid, SIGINT);
      broke = true;
    }
    exited = waitpid(pid, &status, WNOHANG | WUNTRACED) == pid;
    if (exited && WIFSTOPPED(status)) {
      // Stopped at the write: the break comes, then the write.
      kill(pid, SIGINT);
      kill(pid, SIGCONT);
      exited = false;
    }
    if (!exited && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.problem = "the Linux run timed out";
      exited = true;
    }
  }
  if (wants_break) close(in[1]);
  close(master);
  if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
  o.screen = ReadFile(dump);
  return o;
}

// A scratch folder in /tmp with a name DOS shows as it is: eight characters,
// no twin that differs only in case.
class Root {
 public:
  Root() {
    if (getenv("MORVANE_KEEP_CONFORMANCE") != nullptr) scratch_.Keep();
  }
  const std::string& path() const { return scratch_.path(); }
  std::string dos() const { return "C:\\TMP\\" + fs::path(path()).filename().string(); }

 private:
  support::Scratch scratch_{support::Scratch::DosName{}, "/tmp", "MC"};
};

// A path of the host's form relative to a scenario's folder, as DOS names it.
std::string DosPath(std::string rel) {
  for (char& c : rel) c = AsBackslash(c);
  return rel;
}

void Prepare(const Root& root, const Scenario& sc) {
  const std::string dir = root.path() + "/" + sc.name;
  support::RemoveTree(dir);
  MakeDirs(dir);
  if (sc.make) sc.make(dir);
}

std::string Where(const Root& root, const Scenario& sc) {
  return root.path() + "/" + sc.name + (sc.cwd.empty() ? "" : "/" + sc.cwd);
}

std::string ProgramDir(const Root& root, const Scenario& sc) {
  return root.path() + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
}

// --- Disk images: made with mkfs.fat and filled with mtools ------------------

// A shell command's exit code; its output (and errors) go to `output`.
int Shell(const std::string& command, std::string* output = nullptr) {
  const std::string log = "/tmp/mvconf." + std::to_string(getpid()) + ".log";
  const int status = system((command + " >'" + log + "' 2>&1").c_str());
  if (output != nullptr) *output = ReadFile(log);
  unlink(log.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveDiskTools() {
  for (const char* tool : {"mkfs.fat", "fsck.fat", "mcopy", "mmd", "mattrib", "mdir"}) {
    if (Shell(std::string("command -v ") + tool) != 0) return false;
  }
  return true;
}

std::string ImagePath(const Root& root, const Scenario& sc) {
  return root.path() + "/IMAGES/" + sc.name + ".IMG";
}

// The hard disk: 16 heads, 63 sectors a track, 8 cylinders (4,032 KB), one
// FAT16 partition over all of it with clusters of one sector.
constexpr int kHardCylinders = 8;

// The image's free bytes, as mdir counts them.
long FreeBytes(const std::string& image) {
  std::string out;
  Shell("mdir -i '" + image + "' ::", &out);
  const size_t at = out.rfind("bytes free");
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t i = out.rfind('\n', at) + 1; i < at; ++i) {
    if (isdigit(static_cast<unsigned char>(out[i]))) digits += out[i];
  }
  return digits.empty() ? -1 : std::stol(digits);
}

// A new image holding what `folder` holds, each directory's files copied
// in the reverse of their name order (so that DOS lists them in an order of
// its own), read-only where the host file is, with the disk's own files
// behind; `dos_only` gets those. Empty, or why it failed.
std::string MakeImage(const std::string& folder, const Scenario& sc, const std::string& image,
                      support::Tree* dos_only) {
  std::string out;
  const std::string format = sc.disk == Disk::kFloppy
                                 ? "mkfs.fat -C -F 12 -n MORVANE '" + image + "' 1440"
                                 : "mkfs.fat -C -F 16 --mbr=y -g 16/63 -s 1 -n MORVANE '" + image +
                                       "' " + std::to_string(16 * 63 * kHardCylinders / 2);
  if (Shell(format, &out) != 0) return format + ": " + out;
  const std::string to = " -i '" + image + "' ";
  std::vector<std::string> dirs = {""};
  for (size_t d = 0; d < dirs.size(); ++d) {
    std::vector<std::string> files;
    std::vector<std::string> subdirs;
    for (const auto& e : fs::directory_iterator(folder + "/" + dirs[d])) {
      const std::string rel = (dirs[d].empty() ? "" : dirs[d] + "/") + e.path().filename().string();
      (e.is_directory() ? subdirs : files).push_back(rel);
    }
    std::sort(files.rbegin(), files.rend());
    std::sort(subdirs.rbegin(), subdirs.rend());
    for (const std::string& sub : subdirs) {
      if (Shell("mmd" + to + "'::" + sub + "'", &out) != 0) return "mmd " + sub + ": " + out;
      dirs.push_back(sub);
    }
    if (files.empty()) continue;
    std::string copy = "mcopy" + to;
    for (const std::string& f : files) copy += "'" + folder + "/" + f + "' ";
    copy += "'::" + dirs[d] + "/'";
    if (Shell(copy, &out) != 0) return copy + ": " + out;
    for (const std::string& f : files) {
      struct stat st;
      if (stat((folder + "/" + f).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 &&
          Shell("mattrib" + to + "+r '::" + f + "'", &out) != 0) {
        return "mattrib " + f + ": " + out;
      }
    }
  }
  std::vector<DiskOnly> extra = sc.disk_only;
  if (sc.free_clusters != 0) {
    const long room = FreeBytes(image) - 512L * sc.free_clusters;
    if (room <= 0) return "no room for the filler";
    extra.push_back({"FILLER.BIN", std::string(static_cast<size_t>(room), 'f'), ""});
  }
  for (const DiskOnly& d : extra) {
    const std::string host = image + ".ADD";
    WriteFile(host, d.bytes);
    if (Shell("mcopy" + to + "'" + host + "' '::" + d.path + "'", &out) != 0) {
      return "mcopy " + d.path + ": " + out;
    }
    unlink(host.c_str());
    if (*d.attributes != '\0' &&
        Shell("mattrib" + to + d.attributes + " '::" + d.path + "'", &out) != 0) {
      return "mattrib " + d.path + ": " + out;
    }
    (*dos_only)[d.path] = d.bytes;
  }
  if (sc.free_clusters != 0 && FreeBytes(image) != 512L * sc.free_clusters) {
    return "the filler left " + std::to_string(FreeBytes(image)) + " bytes free";
  }
  return "";
}

// DOSBox's commands around a scenario's run: the image mounted as its
// drive, then given back.
std::string Mount(const std::string& image, const Scenario& sc) {
  const std::string letter(1, static_cast<char>(sc.Drive() | 0x20));
  return sc.disk == Disk::kFloppy ? "imgmount " + letter + " " + image + " -t floppy"
                                  : "imgmount " + letter + " " + image +
                                        " -t hdd -size 512,63,16," + std::to_string(kHardCylinders);
}
std::string Unmount(const Scenario& sc) {
  return "mount -u " + std::string(1, static_cast<char>(sc.Drive() | 0x20));
}

// The DOSBox configuration of one start: the host's root as C:, then a
// batch file (`batch`, the host path; `batch_dos`, DOS's) with the lines, as
// DOSBox's own autoexec holds only 4 KB.
void WriteDosboxConfig(const std::string& path, const std::string& machine,
                       const std::vector<std::string>& lines, const std::string& batch,
                       const std::string& batch_dos) {
  WriteFile(path,
            "[sdl]\noutput=surface\n"
            "[dosbox]\nmachine=" +
                machine +
                "\nmemsize=16\n"
                "[cpu]\ncore=normal\ncycles=max\n"
                "[mixer]\nnosound=true\n"
                "[speaker]\npcspeaker=false\n"
                "[autoexec]\nmount c /\nc:\ncall " +
                batch_dos + "\nexit\n");
  std::string bat = "@echo off\r\n";
  for (const std::string& l : lines) bat += l + "\r\n";
  WriteFile(batch, bat);
}

struct DosboxRun {
  int status = -1;
  double seconds = 0;
};

DosboxRun RunDosbox(const std::string& conf, int timeout_seconds) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                              std::to_string(timeout_seconds) + " dosbox -conf '" + conf +
                              "' -exit >'" + conf + ".log' 2>&1";
  DosboxRun r;
  r.status = system(command.c_str());
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

std::string FindDosbox() { return support::FindOnPath("dosbox"); }

// --- The comparison -------------------------------------------------------

std::string RowText(const std::string& screen, int row) {
  std::string s;
  for (int col = 0; col < 80; ++col) {
    const auto c = static_cast<uint8_t>(screen[static_cast<size_t>((row * 80 + col) * 2)]);
    s += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string RowAttributes(const std::string& screen, int row) {
  std::string s;
  char buf[4];
  for (int col = 0; col < 80; ++col) {
    snprintf(buf, sizeof buf, "%02X",
             static_cast<uint8_t>(screen[static_cast<size_t>((row * 80 + col) * 2 + 1)]));
    s += buf;
  }
  return s;
}

// The rows that differ, both ways, for a failure message.
std::string ScreenDiff(const std::string& linux_screen, const std::string& dos_screen) {
  if (linux_screen.size() != 4000 || dos_screen.size() != 4000) {
    return "screen sizes: Linux " + std::to_string(linux_screen.size()) + ", DOS " +
           std::to_string(dos_screen.size()) + "\n";
  }
  std::string d;
  for (int row = 0; row < 25; ++row) {
    const std::string a = linux_screen.substr(static_cast<size_t>(row * 160), 160);
    const std::string b = dos_screen.substr(static_cast<size_t>(row * 160), 160);
    if (a == b) continue;
    d += "row " + std::to_string(row) + ":\n  Linux: " + RowText(linux_screen, row) +
         "\n  DOS:   " + RowText(dos_screen, row) + "\n";
    if (RowText(linux_screen, row) == RowText(dos_screen, row)) {
      d += "  attributes Linux: " + RowAttributes(linux_screen, row) +
           "\n  attributes DOS:   " + RowAttributes(dos_screen, row) + "\n";
    }
  }
  return d;
}

std::string TreeDiff(const support::Tree& linux_files, const support::Tree& dos_files) {
  std::string d;
  for (const auto& [path, bytes] : linux_files) {
    auto it = dos_files.find(path);
    if (it == dos_files.end()) {
      d += "  only after the Linux run: " + path + "\n";
    } else if (it->second != bytes) {
      d += "  different bytes: " + path + " (Linux " + std::to_string(bytes.size()) + ", DOS " +
           std::to_string(it->second.size()) + ")\n";
    }
  }
  for (const auto& [path, bytes] : dos_files) {
    if (linux_files.count(path) == 0) d += "  only after the DOS run: " + path + "\n";
  }
  return d;
}

// --- The suite ------------------------------------------------------------

struct Results {
  std::string skip;  // why nothing ran
  std::string failure;
  std::map<std::string, Outcome> linux_runs;
  std::map<std::string, Outcome> dos_runs;
  std::map<std::string, Outcome> mono_runs;
  std::map<std::string, Outcome> dos_only;
  std::map<std::string, support::Tree> dos_only_before;
  // For the disk scenarios: the files only the image holds, and what
  // fsck.fat -n said of the image afterwards when it found a fault.
  std::map<std::string, support::Tree> disk_only;
  std::map<std::string, std::string> fsck;
  int scenarios = 0;
  double dosbox_seconds = 0;
  double mono_seconds = 0;
  // MORVANE.EXE under Wine.
  std::string windows_skip;
  std::string windows_failure;
  std::map<std::string, Outcome> windows_runs;
  double wine_seconds = 0;
  // The accented scenarios in DOSBox-X.
  std::string dosboxx_skip;
  std::string dosboxx_failure;
  std::map<std::string, Outcome> dosboxx_runs;
  double dosboxx_seconds = 0;
};

Results* g_results = nullptr;

Outcome ReadDosOutcome(const std::string& job_base, const std::string& folder) {
  Outcome o;
  std::ifstream rc(job_base + ".RC");
  if (!(rc >> o.exit_code)) {
    o.problem = "no exit code from DOS (DOSBox stopped or timed out before this scenario ended)";
    return o;
  }
  if (access((job_base + ".DRY").c_str(), F_OK) == 0) {
    o.problem = "the DOS run waited for more keys than the scenario gives";
  }
  o.screen = ReadFile(job_base + ".SCR");
  std::ifstream columns(job_base + ".COL");
  if (!(columns >> o.columns)) o.columns = 0;
  o.files = support::Snapshot(folder);
  return o;
}

void WriteJob(const std::string& path, const std::string& program, const std::string& cwd,
              const std::string& tail, const std::string& keys, const std::string& options) {
  WriteFile(path,
            program + "\r\n" + cwd + "\r\n" + tail + "\r\n" + keys + "\r\n" + options + "\r\n");
}

// The pieces of the Windows runs, and the prefix they run in; none when a
// piece is missing (then the Windows comparison is skipped, or fails where
// it is required).
std::unique_ptr<support::WineSession> StartWine(const Root& root, Results* r) {
  const std::string build = MORVANE_WINDOWS_BUILD;
  std::string missing;
  for (const char* f : {"MORVANE.EXE", "WINRUN.EXE"}) {
    if (access((build + "/" + f).c_str(), R_OK) != 0) missing += build + "/" + f + " ";
  }
  if (support::WineSession::FindWine().empty()) missing += "wine64 ";
  if (!missing.empty()) {
    (getenv("MORVANE_REQUIRE_WINDOWS") != nullptr ? r->windows_failure : r->windows_skip) =
        "missing: " + missing +
        "(cmake --preset windows && cmake --build --preset windows; apt-get install wine64)";
    return nullptr;
  }
  return std::make_unique<support::WineSession>(root.path() + "/WINE");
}

// Each scenario's hex bytes for WINRUN: the keys as the Linux build reads
// them, and BRK where the break comes.
std::string WindowsKeys(const std::vector<Key>& keys) {
  std::string text;
  char buf[4];
  for (const char c : LinuxKeys(keys)) {
    snprintf(buf, sizeof buf, "%02X ", static_cast<uint8_t>(c));
    text += buf;
  }
  for (const Key& k : keys) {
    if (k.brk) return text + "BRK";
  }
  return text;
}

void RunWindows(Results* r, const std::vector<Scenario>& scenarios, const Root& root,
                support::WineSession* wine) {
  std::string problem;
  if (!wine->Ready(&problem)) {
    r->windows_failure = problem;
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // C:\TMP\MC... under Wine, as the root is to the other two.
  const std::string name = fs::path(root.path()).filename();
  const std::string here = wine->DriveC() + "/tmp/" + name;
  const std::string build = MORVANE_WINDOWS_BUILD;
  MakeDirs(here + "/JOBS");
  fs::copy_file(build + "/WINRUN.EXE", here + "/WINRUN.EXE");
  std::string list;
  for (const Scenario& sc : scenarios) {
    if (sc.disk != Disk::kFolder || sc.break_at_write != 0) continue;
    const std::string dir = here + "/" + sc.name;
    support::RemoveTree(dir);
    MakeDirs(dir);
    if (sc.make) sc.make(dir);
    const std::string program_dir = here + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
    MakeDirs(program_dir);
    fs::copy_file(build + "/MORVANE.EXE", program_dir + "/MORVANE.COM",
                  fs::copy_options::overwrite_existing);
    const std::string prog =
        root.dos() + (sc.program_dir.empty() ? "" : "\\" + sc.program_dir) + "\\MORVANE.COM";
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    // WINRUN reads the job in code page 437, as MVRUN does.
    WriteJob(here + "/JOBS/" + sc.name + ".JOB", support::DosSpelling(prog),
             support::DosSpelling(cwd), support::DosSpelling(" " + Join(sc.args, " ")),
             WindowsKeys(sc.keys), "");
    list += root.dos() + "\\JOBS\\" + sc.name + ".JOB\r\n";
  }
  WriteFile(here + "/JOBS/LIST.TXT", list);
  const int status =
      wine->RunOnTerminal({here + "/WINRUN.EXE", root.dos() + "\\JOBS\\LIST.TXT"}, here, 600);
  r->wine_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) r->windows_failure = "WINRUN.EXE ended with " + std::to_string(status);
  for (const Scenario& sc : scenarios) {
    if (sc.disk != Disk::kFolder || sc.break_at_write != 0) continue;
    Outcome o = ReadDosOutcome(here + "/JOBS/" + sc.name, here + "/" + sc.name);
    if (!o.problem.empty()) o.problem = "no exit code from the Windows run (WINRUN.EXE stopped)";
    r->windows_runs[sc.name] = o;
  }
}

// The accented scenarios in one DOSBox-X start, laid out as in DOSBox: the
// folder loaded is C:\TMP\MC..., its files as the scratch root holds them.
void RunDosboxX(Results* r, const std::vector<Scenario>& scenarios, const Root& root) {
  const std::string missing = dosboxx::Missing();
  if (!missing.empty()) {
    (getenv("MORVANE_REQUIRE_DOS") != nullptr ? r->dosboxx_failure : r->dosboxx_skip) = missing;
    return;
  }
  const std::string dos_build = MORVANE_DOS_BUILD;
  const std::string here = root.path() + "/DOSBOXX";
  const std::string back = root.path() + "/DOSBOXX.OUT";
  MakeDirs(here + "/JOBS");
  fs::copy_file(dos_build + "/MVRUN.COM", here + "/MVRUN.COM");
  std::vector<std::string> lines;
  for (const Scenario& sc : scenarios) {
    if (!sc.accented) continue;
    MakeDirs(here + "/" + sc.name);
    if (sc.make) sc.make(here + "/" + sc.name);
    const std::string program_dir = here + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
    MakeDirs(program_dir);
    fs::copy_file(dos_build + "/MORVANE.COM", program_dir + "/MORVANE.COM",
                  fs::copy_options::overwrite_existing);
    const std::string prog = root.dos() +
                             (sc.program_dir.empty() ? "" : "\\" + DosPath(sc.program_dir)) +
                             "\\MORVANE.COM";
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(here + "/JOBS/" + sc.name + ".JOB", support::DosSpelling(prog),
             support::DosSpelling(cwd), support::DosSpelling(" " + Join(sc.args, " ")),
             DosKeys(sc.keys), sc.dos_options);
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + sc.name + ".JOB");
  }
  const dosboxx::Run run = dosboxx::RunBatch(here, root.dos().substr(3), lines, back, 120);
  r->dosboxx_seconds = run.seconds;
  if (run.status == 1 || run.status > 2) {
    r->dosboxx_failure = "DOSBox-X ended with " + std::to_string(run.status) + ": " +
                         ReadFile(run.log).substr(0, 2000);
  }
  for (const Scenario& sc : scenarios) {
    if (!sc.accented) continue;
    Outcome o = ReadDosOutcome(back + "/JOBS/" + sc.name, back + "/" + sc.name);
    if (!o.problem.empty()) o.problem += " (DOSBox-X's output: " + run.log + ")";
    r->dosboxx_runs[sc.name] = o;
  }
}

void RunEverything(Results* r) {
  const std::string dos_build = MORVANE_DOS_BUILD;
  const bool required = getenv("MORVANE_REQUIRE_DOS") != nullptr;
  std::string missing;
  for (const char* f : {"MORVANE.COM", "MVRUN.COM"}) {
    if (access((dos_build + "/" + f).c_str(), R_OK) != 0) missing += dos_build + "/" + f + " ";
  }
  if (FindDosbox().empty()) missing += "dosbox ";
  if (!HaveDiskTools()) missing += "dosfstools mtools ";
  if (!missing.empty()) {
    (required ? r->failure : r->skip) =
        "missing: " + missing +
        "(cmake --preset dos && cmake --build --preset dos; apt-get install dosbox dosfstools "
        "mtools)";
    return;
  }
  static Root root;
  if (root.path().empty()) {
    r->failure = "no scratch folder in /tmp";
    return;
  }
  // The Wine prefix is made while the other runs go on.
  const std::unique_ptr<support::WineSession> wine = StartWine(root, r);
  const std::vector<Scenario> scenarios = Scenarios();
  r->scenarios = static_cast<int>(scenarios.size());
  MakeDirs(root.path() + "/JOBS");
  MakeDirs(root.path() + "/JOBS/MONO");
  MakeDirs(root.path() + "/LINUX");
  MakeDirs(root.path() + "/IMAGES");
  MakeDirs(root.path() + "/DISKS");
  // The Linux binary first lies where MORVANE.COM will lie, under the same
  // name, so that both show the same path on the usage screen.
  const auto place_programs = [&](const std::string& from) {
    for (const Scenario& sc : scenarios) {
      const std::string to = ProgramDir(root, sc) + "/MORVANE.COM";
      MakeDirs(ProgramDir(root, sc));
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
      chmod(to.c_str(), 0755);
    }
  };
  place_programs(MORVANE_BINARY);
  fs::copy_file(dos_build + "/MVRUN.COM", root.path() + "/MVRUN.COM");

  // The Linux runs, one after another, each in its folder as made; then the
  // folder is made again for the DOS run.
  for (const Scenario& sc : scenarios) {
    Prepare(root, sc);
    Outcome o = RunLinux(ProgramDir(root, sc) + "/MORVANE.COM", sc, Where(root, sc),
                         root.path() + "/LINUX/" + sc.name + ".SCR", root.path() + "/" + sc.name);
    o.files = support::Snapshot(root.path() + "/" + sc.name);
    r->linux_runs[sc.name] = o;
    Prepare(root, sc);
    if (sc.disk != Disk::kFolder) {
      const std::string why =
          MakeImage(root.path() + "/" + sc.name, sc, ImagePath(root, sc), &r->disk_only[sc.name]);
      if (!why.empty()) {
        r->failure = sc.name + ": " + why;
        return;
      }
    }
  }
  place_programs(dos_build + "/MORVANE.COM");

  // One DOSBox start for all of them.
  std::vector<std::string> lines;
  for (const Scenario& sc : scenarios) {
    if (sc.accented) continue;
    const std::string prog =
        root.dos() + (sc.program_dir.empty() ? "" : "\\" + sc.program_dir) + "\\MORVANE.COM";
    const std::string cwd =
        sc.disk != Disk::kFolder
            ? std::string(1, sc.Drive()) + ":\\" + DosPath(sc.cwd)
            : root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(root.path() + "/JOBS/" + sc.name + ".JOB", prog, cwd, " " + Join(sc.args, " "),
             DosKeys(sc.keys), sc.dos_options);
    if (sc.disk != Disk::kFolder) lines.push_back(Mount(ImagePath(root, sc), sc));
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + sc.name + ".JOB");
    if (sc.disk != Disk::kFolder) lines.push_back(Unmount(sc));
  }
  for (const DosOnly& d : DosOnlyCases()) {
    const std::string dir = root.path() + "/" + d.name;
    MakeDirs(dir);
    if (d.make) d.make(dir);
    r->dos_only_before[d.name] = support::Snapshot(dir);
    WriteJob(root.path() + "/JOBS/" + d.name + ".JOB", root.dos() + "\\MORVANE.COM",
             root.dos() + "\\" + d.name, " " + d.tail, "", d.options);
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + d.name + ".JOB");
  }
  WriteDosboxConfig(root.path() + "/DOSBOX.CNF", "svga_s3", lines, root.path() + "/DOSBOX.BAT",
                    root.dos() + "\\DOSBOX.BAT");
  const DosboxRun run = RunDosbox(root.path() + "/DOSBOX.CNF", 120);
  r->dosbox_seconds = run.seconds;
  for (const Scenario& sc : scenarios) {
    if (sc.accented) continue;
    std::string folder = root.path() + "/" + sc.name;
    std::string fsck;
    if (sc.disk != Disk::kFolder) {
      // What the disk holds afterwards, and whether it is sound.
      const std::string image = ImagePath(root, sc);
      if (Shell("fsck.fat -n '" + image + "'", &fsck) == 0) fsck.clear();
      folder = root.path() + "/DISKS/" + sc.name;
      MakeDirs(folder);
      std::string out;
      if (Shell("mcopy -s -n -i '" + image + "' '::*' '" + folder + "/'", &out) != 0) {
        fsck += "mcopy: " + out;
      }
    }
    r->dos_runs[sc.name] = ReadDosOutcome(root.path() + "/JOBS/" + sc.name, folder);
    r->fsck[sc.name] = fsck;
  }
  for (const DosOnly& d : DosOnlyCases()) {
    r->dos_only[d.name] =
        ReadDosOutcome(root.path() + "/JOBS/" + d.name, root.path() + "/" + d.name);
  }

  // The monochrome machine: the same cells from the buffer at B000.
  lines.clear();
  for (const Scenario& sc : scenarios) {
    if (!sc.mono) continue;
    Prepare(root, sc);
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(root.path() + "/JOBS/MONO/" + sc.name + ".JOB", root.dos() + "\\MORVANE.COM", cwd,
             " " + Join(sc.args, " "), DosKeys(sc.keys), "");
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\MONO\\" + sc.name + ".JOB");
  }
  WriteDosboxConfig(root.path() + "/HERCULES.CNF", "hercules", lines, root.path() + "/HERCULES.BAT",
                    root.dos() + "\\HERCULES.BAT");
  const DosboxRun mono = RunDosbox(root.path() + "/HERCULES.CNF", 60);
  r->mono_seconds = mono.seconds;
  for (const Scenario& sc : scenarios) {
    if (!sc.mono) continue;
    r->mono_runs[sc.name] =
        ReadDosOutcome(root.path() + "/JOBS/MONO/" + sc.name, root.path() + "/" + sc.name);
  }
  RunDosboxX(r, scenarios, root);
  if (wine) RunWindows(r, scenarios, root, wine.get());
}

// Everything runs once, for the first test that asks.
const Results& Everything() {
  if (g_results == nullptr) {
    g_results = new Results;
    RunEverything(g_results);
    if (g_results->skip.empty() && g_results->failure.empty()) {
      printf(
          "conformance: %d scenarios; DOSBox took %.1f s for all of them, %.1f s for the "
          "Hercules machine; DOSBox-X %.1f s; Wine %.1f s\n",
          g_results->scenarios, g_results->dosbox_seconds, g_results->mono_seconds,
          g_results->dosboxx_seconds, g_results->wine_seconds);
    }
  }
  return *g_results;
}

class Conformance : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (!Everything().skip.empty()) GTEST_SKIP() << Everything().skip;
    ASSERT_EQ(Everything().failure, "");
  }
};

// Where the directory lists files in an order of its own (a FAT disk), a
// library holds the same members in that order: the same header, the same
// members as a set, and laid out as creation lays them out in its order.
bool SameLibraryInItsOrder(const std::string& linux_lib, const std::string& dos_lib) {
  support::LibraryView a;
  support::LibraryView b;
  if (!support::ReadLibraryImage(linux_lib, &a) || !support::ReadLibraryImage(dos_lib, &b))
    return false;
  if (linux_lib.compare(0, 75, dos_lib, 0, 75) != 0) return false;
  std::map<std::string, std::string> set_a;
  std::map<std::string, std::string> set_b;
  for (const Member& m : a.members) set_a[m.name] = m.data;
  for (const Member& m : b.members) set_b[m.name] = m.data;
  return set_a == set_b && set_a.size() == a.members.size() &&
         dos_lib == LibraryImage(b.description, b.author, b.members);
}

// Every I/O error report stands alone on its row.
void ExpectReportsAlone(const std::string& screen) {
  if (screen.size() != 4000) return;
  static const std::regex kReport("Runtime error \\d{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  for (int row = 0; row < 25; ++row) {
    const std::string text = RowText(screen, row);
    if (text.find("Runtime error") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(text, kReport)) << "row " << row << ": " << text;
  }
}

void Compare(const Outcome& linux_run, const Outcome& dos_run, bool any_order = false) {
  ASSERT_EQ(linux_run.problem, "");
  ASSERT_EQ(dos_run.problem, "");
  EXPECT_EQ(linux_run.exit_code, dos_run.exit_code) << "exit codes differ";
  EXPECT_TRUE(linux_run.screen == dos_run.screen) << "the screens differ:\n"
                                                  << ScreenDiff(linux_run.screen, dos_run.screen);
  ExpectReportsAlone(dos_run.screen);
  support::Tree dos_files = dos_run.files;
  if (any_order) {
    for (auto& [path, bytes] : dos_files) {
      const auto it = linux_run.files.find(path);
      const bool library = path.size() > 4 && path.compare(path.size() - 4, 4, ".TFL") == 0;
      if (library && it != linux_run.files.end() && it->second != bytes &&
          SameLibraryInItsOrder(it->second, bytes)) {
        bytes = it->second;
      }
    }
  }
  EXPECT_TRUE(linux_run.files == dos_files) << "the files differ:\n"
                                            << TreeDiff(linux_run.files, dos_files);
}

TEST_P(Conformance, TheSameFilesExitCodeAndScreen) {
  const Scenario& sc = GetParam();
  const Results& r = Everything();
  if (sc.accented) {
    SCOPED_TRACE("in DOSBox-X");
    if (!r.dosboxx_skip.empty()) GTEST_SKIP() << r.dosboxx_skip;
    ASSERT_EQ(r.dosboxx_failure, "");
    // Its folders list their files in an order of their own.
    Compare(r.linux_runs.at(sc.name), r.dosboxx_runs.at(sc.name), true);
    EXPECT_EQ(r.dosboxx_runs.at(sc.name).columns, 80) << "the DOS run left a mode of another width";
    return;
  }
  if (sc.disk != Disk::kFolder) {
    SCOPED_TRACE(sc.disk == Disk::kFloppy ? "on a FAT12 floppy image" : "on a FAT16 disk image");
    EXPECT_EQ(r.fsck.at(sc.name), "") << "fsck.fat -n found faults";
    // The disk's own files are as they were, and have no counterpart.
    Outcome dos_run = r.dos_runs.at(sc.name);
    for (const auto& [path, bytes] : r.disk_only.at(sc.name)) {
      const auto it = dos_run.files.find(path);
      EXPECT_TRUE(it != dos_run.files.end() && it->second == bytes) << path << " changed";
      dos_run.files.erase(path);
    }
    Compare(r.linux_runs.at(sc.name), dos_run, true);
    EXPECT_EQ(dos_run.columns, 80) << "the DOS run left a mode of another width";
    return;
  }
  Compare(r.linux_runs.at(sc.name), r.dos_runs.at(sc.name));
  EXPECT_EQ(r.dos_runs.at(sc.name).columns, 80) << "the DOS run left a mode of another width";
  if (sc.mono) {
    SCOPED_TRACE("on the Hercules machine");
    Compare(r.linux_runs.at(sc.name), r.mono_runs.at(sc.name));
  }
}

// The same scenario's Linux run against MORVANE.EXE's under Wine.
TEST_P(Conformance, TheSameUnderWine) {
  const Results& r = Everything();
  if (!r.windows_skip.empty()) GTEST_SKIP() << r.windows_skip;
  ASSERT_EQ(r.windows_failure, "");
  const Scenario& sc = GetParam();
  // A FAT disk image is DOS's own: DOSBox mounts one, Wine has none.
  if (sc.disk != Disk::kFolder) GTEST_SKIP() << "a FAT disk scenario";
  if (!sc.not_on_windows.empty()) GTEST_SKIP() << sc.not_on_windows;
  if (sc.break_at_write != 0) GTEST_SKIP() << "Wine has no way to break at a write";
  Compare(r.linux_runs.at(sc.name), r.windows_runs.at(sc.name));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Conformance, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

class ConformanceDosOnly : public ::testing::TestWithParam<DosOnly> {};

TEST_P(ConformanceDosOnly, EndsWithOneLineAndWritesNothing) {
  if (!Everything().skip.empty()) GTEST_SKIP() << Everything().skip;
  ASSERT_EQ(Everything().failure, "");
  const DosOnly& d = GetParam();
  const Outcome& o = Everything().dos_only.at(d.name);
  ASSERT_EQ(o.problem, "");
  EXPECT_EQ(o.exit_code, d.exit_code);
  bool found = false;
  for (int row = 0; row < 25; ++row)
    found |= RowText(o.screen, row).find(d.line) != std::string::npos;
  EXPECT_TRUE(found) << "no line \"" << d.line << "\" on the screen";
  EXPECT_TRUE(o.files == Everything().dos_only_before.at(d.name)) << "the run wrote something";
}

INSTANTIATE_TEST_SUITE_P(Dos, ConformanceDosOnly, ::testing::ValuesIn(DosOnlyCases()),
                         [](const ::testing::TestParamInfo<DosOnly>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
