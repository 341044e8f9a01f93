// The scenarios on disks: the same run on a FAT12 floppy image and a FAT16
// hard disk image (the Linux build sees the folder an image is made from as
// a drive of the same letter), with the disks' own hidden and system files,
// read-only files, cut libraries and full disks.
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "dos/scenarios.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/utf8.h"

namespace conformance {

using support::LibraryImage;
using support::Member;
using support::WriteFile;

namespace {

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

}  // namespace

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
  // Three members, the second of which does not fit.
  const auto full_library = [](const std::string& d) {
    WriteFile(d + "/LIB.TFL", LibraryImage("Full", "Disk",
                                           {{"ONE.TXT", Text(3000, 30)},
                                            {"TWO.TXT", Text(20000, 31)},
                                            {"THREE.TXT", Text(10, 32)}}));
  };
  for (Scenario& s : OnDisks("FULLX", full_library, {"lib", "out", "-x"})) {
    // The new directory takes a cluster, ONE.TXT six.
    s.free_clusters = 20;
    s.file_limit = (20 - 1 - 6) * 512;
    all.push_back(std::move(s));
  }
  for (Scenario& s : OnDisks("FULLXO",
                             [full_library](const std::string& d) {
                               full_library(d);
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

}  // namespace conformance
