// The conformance table's scenarios: a folder of files, a command line and
// the keys to type, which every column (the Linux build, MORVANE.COM in
// DOSBox or DOSBox-X, MORVANE.EXE under Wine) runs alike; and the DOS-only
// cases, which end with one line and write nothing.
#ifndef MORVANE_TESTS_DOS_SCENARIOS_H
#define MORVANE_TESTS_DOS_SCENARIOS_H

#include <stdint.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace conformance {

// --- Keys -----------------------------------------------------------------

struct Key {
  uint8_t code;  // the character; 0 for an extended key
  uint8_t scan;  // its scan code (what an extended key holds)
  bool brk;      // Ctrl-Break
};

std::vector<Key> Typed(const std::string& text);
inline const Key kEnter{13, 0x1C, false};
inline const Key kBackspace{8, 0x0E, false};
inline const Key kBreak{0, 0, true};
Key Extended(uint8_t scan);
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b);
std::vector<Key> operator+(std::vector<Key> a, const Key& b);
std::string LinuxKeys(const std::vector<Key>& keys);
std::string DosKeys(const std::vector<Key>& keys);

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

void PrintTo(const Scenario& s, std::ostream* os);

// Every scenario: those of scenarios.cpp, then the disks' and the accented
// names'.
std::vector<Scenario> Scenarios();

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

void PrintTo(const DosOnly& d, std::ostream* os);

std::vector<DosOnly> DosOnlyCases();

// --- What the scenario files share (scenarios.cpp) -------------------------

std::string Text(size_t size, int seed);
std::string Old();
void Texts(const std::string& dir);
std::string ThreeMembers();
Scenario Sc(const char* name, std::function<void(const std::string& dir)> make,
            std::vector<std::string> args, std::vector<Key> keys = {});

// disk_scenarios.cpp
std::vector<Scenario> DiskScenarios();
// accented_scenarios.cpp
std::vector<Scenario> AccentedScenarios();

}  // namespace conformance

#endif  // MORVANE_TESTS_DOS_SCENARIOS_H
