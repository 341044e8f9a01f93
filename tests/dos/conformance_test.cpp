// The Linux build and MORVANE.COM on the same scenarios, compared: every
// file the run leaves in its folder (the library's bytes among them), the
// exit code, and the whole 80x25 text page, character and attribute of each
// cell.
//
// Each scenario is a folder of files, a command line and the keys to type.
// The Linux program runs in the folder on a pseudo-terminal (so that its
// standard output is the screen, as on DOS), the keys coming through a pipe;
// it leaves its text page in a file (MORVANE_SCREEN_DUMP). The folder is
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
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/library_image.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;
using fake::LibraryImage;
using fake::Member;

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

void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void MakeDir(const std::string& path) { fs::create_directories(path); }

std::string Slurp(const std::string& path) { return fake::Slurp(path); }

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
  Put(dir + "/TEXTS/A.TXT", Text(300, 3));
  Put(dir + "/TEXTS/NOTES.TXT", Text(1200, 4));
  Put(dir + "/TEXTS/EMPTY.TXT", "");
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
  lib += fake::TextField("Hand made", 36);
  lib += fake::TextField("Tester", 36);
  for (const auto& [name, offset, size] : index) {
    lib += fake::TextField(name, 12);
    lib += fake::LittleEndian(offset, 4);
    lib += fake::LittleEndian(size, 2);
  }
  return lib + data;
}

// --- Scenarios ------------------------------------------------------------

struct Scenario {
  const char* name;  // the folder, a DOS name
  std::function<void(const std::string& dir)> make;
  std::vector<std::string> args;
  std::vector<Key> keys;
  std::string cwd;          // below the folder, "" for the folder itself
  std::string program_dir;  // below the scratch root, where the program lies
  bool mono = false;        // also on a Hercules machine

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
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

Scenario Sc(const char* name, std::function<void(const std::string& dir)> make,
            std::vector<std::string> args, std::vector<Key> keys = {}) {
  return Scenario{name, std::move(make), std::move(args), std::move(keys), "", "", false};
}

std::string Dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ".\\";
  return s;
}

std::vector<Scenario> Scenarios() {
  const auto texts = [](const std::string& d) { Texts(d); };
  const auto lib_and_texts = [](const std::string& d) {
    Texts(d);
    Put(d + "/LIB.TFL", Old());
  };
  const auto three = [](const std::string& d) { Put(d + "/LIB.TFL", ThreeMembers()); };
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
  s.push_back(Sc(
      "BOOK-R",
      [](const std::string& d) {
        Texts(d);
        Put(d + "/BOOK-R.TFL", Old());
      },
      {"BOOK-R.TFL", "texts"}, Typed("Asked again") + kEnter + Typed("Because of -R") + kEnter));
  s.push_back(Sc("OLDXMAS", three, {"lib", "OLD-XMAS"}));
  s.push_back(Sc("XEXIST",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", ThreeMembers());
                   Put(d + "/OUT/A.TXT", Text(5000, 7));
                   Put(d + "/OUT/KEEP.TXT", "kept\r\n");
                 },
                 {"lib", "out", "-x"})
                  .Mono());
  s.push_back(Sc("XNESTED", three, {"LIB.TFL", "out\\a\\b", "-X"}));
  s.push_back(Sc("XREL",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", ThreeMembers());
                   MakeDir(d + "/SUB");
                 },
                 {"..\\lib.tfl", "..\\out2", "-x"})
                  .In("SUB"));
  s.push_back(Sc("SLASHX", three, {"lib", "out", "/X"}));
  s.push_back(
      Sc("XEMPTY",
         [](const std::string& d) { Put(d + "/LIB.TFL", LibraryImage("Nothing", "Nobody", {})); },
         {"lib", "out", "-x"}));
  // The refusals of both modes.
  s.push_back(Sc("RDIRFILE",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", ThreeMembers());
                   Put(d + "/OUT", "a file\r\n");
                 },
                 {"lib", "out", "-x"}));
  s.push_back(
      Sc("RNOLIB", [](const std::string& d) { MakeDir(d + "/OUT"); }, {"nolib", "out", "-x"}));
  s.push_back(Sc("RNOTDIR", texts, {"lib", "texts\\a.txt"}));
  s.push_back(Sc("RNODIR", texts, {"lib", "none"}));
  s.push_back(
      Sc("RNOFILE", [](const std::string& d) { MakeDir(d + "/TEXTS/SUB"); }, {"lib", "texts"}));
  s.push_back(Sc("RLIBDIR",
                 [](const std::string& d) {
                   Texts(d);
                   MakeDir(d + "/LIB.TFL");
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("RBIG",
                 [](const std::string& d) {
                   Texts(d);
                   Put(d + "/LIB.TFL", Old());
                   Put(d + "/TEXTS/BIG.TXT", Text(20001, 8));
                 },
                 {"lib", "texts"}));
  s.push_back(Sc("RNAME",
                 [](const std::string& d) {
                   Texts(d);
                   Put(d + "/LIB.TFL", Old());
                   Put(d + "/TEXTS/A+B.TXT", "plus\r\n");
                 },
                 {"lib", "texts"}));
  s.push_back(
      Sc("XBADNAME",
         [](const std::string& d) {
           Put(d + "/LIB.TFL", Raw(2, {{"GOOD.TXT", 113, 5}, {"..\\EVIL", 118, 4}}, "good!evil"));
         },
         {"lib", "out", "-x"}));
  s.push_back(
      Sc("XDEVICE",
         [](const std::string& d) {
           Put(d + "/LIB.TFL", Raw(2, {{"GOOD.TXT", 113, 5}, {"CON.TXT", 118, 4}}, "good!cons"));
         },
         {"lib", "out", "-x"}));
  s.push_back(
      Sc("XSELF",
         [](const std::string& d) {
           Put(d + "/LIB.TFL", Raw(2, {{"A.TXT", 113, 5}, {"LIB.TFL", 118, 4}}, "aaaa!self"));
         },
         {"lib", ".", "-x"}));
  // Progress lines longer than the row wrap. DOS takes paths of up to 79
  // characters, so these stay below that.
  s.push_back(Sc("WRAP", lib_and_texts, {"lib", Dots(30) + "TEXTS"}));
  s.push_back(Sc("XWRAP",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", LibraryImage("Long names", "Wrapper",
                                                    {{"LONGNAME.TXT", Text(30, 9)},
                                                     {"OTHERONE.TXT", Text(40, 10)}}));
                   MakeDir(d + "/OUT");
                 },
                 {"lib", Dots(26) + "OUT", "-x"}));
  // 256 files give 255 members; a library of 255 members unpacks.
  s.push_back(Sc("MANY",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", Old());
                   char name[16];
                   for (int i = 0; i < 256; ++i) {
                     snprintf(name, sizeof name, "/TEXTS/F%03d.TXT", i);
                     Put(d + name, Text(static_cast<size_t>(20 + i), i));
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
                   Put(d + "/LIB.TFL", LibraryImage("Many", "Many", members));
                 },
                 {"lib", "out", "-x"}));
  // Damaged libraries: a Count past the index, members out of order with
  // the last one cut short.
  s.push_back(Sc("COUNT100",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", Raw(100, {{"A.TXT", 113, 3}, {"B.TXT", 116, 3}}, "aaabbb"));
                 },
                 {"lib", "out", "-x"}));
  s.push_back(Sc("DISORDER",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL",
                       Raw(3, {{"THIRD.TXT", 142, 4}, {"FIRST.TXT", 132, 5}, {"LAST.TXT", 146, 50}},
                           "first!third-last, cut short"));
                 },
                 {"lib", "out", "-x"}));
  s.push_back(Sc("XRO",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", ThreeMembers());
                   chmod((d + "/LIB.TFL").c_str(), 0444);
                 },
                 {"lib", "out", "-x"}));
  // The program's own path names DISP: a command in argument 1 does not count.
  s.push_back(Sc("DISP",
                 [](const std::string& d) {
                   Texts(d);
                   Put(d + "/OLD-XLIB.TFL", Old());
                 },
                 {"OLD-XLIB", "texts"})
                  .From("DISPLAY"));
  // What an interrupted DOS replace leaves: the old library aside with the
  // name free, or the new one in place and the old one not yet dropped.
  s.push_back(Sc("RESTORE", [](const std::string& d) { Put(d + "/LIB.$$~", ThreeMembers()); },
                 {"lib", "out", "-x"}));
  s.push_back(Sc("LEFTOVER",
                 [](const std::string& d) {
                   Texts(d);
                   Put(d + "/LIB.TFL", Old());
                   Put(d + "/LIB.$$~", ThreeMembers());
                   Put(d + "/LIB.$$$", "half a library");
                 },
                 {"lib", "texts"}));
  // The library inside the directory it packs, with a temporary a killed
  // run left: neither is packed.
  s.push_back(Sc("SELFPACK",
                 [](const std::string& d) {
                   Texts(d);
                   Put(d + "/TEXTS/LIB.TFL", Old());
                   Put(d + "/TEXTS/LIB.$$$", "left by a killed run");
                 },
                 {"texts\\lib", "texts"}));
  s.push_back(Sc("BREAK", texts, {"lib", "texts"}, {kBreak}).Mono());
  // The listing: a whole library, a damaged one with a row for each kind of
  // damage, and one whose count runs past the index.
  s.push_back(Sc("LIST", three, {"--list", "lib"}).Mono());
  s.push_back(Sc("LISTBAD",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", Raw(5,
                                           {{"GOOD.TXT", 170, 3},
                                            {"PAST.TXT", 171, 50},
                                            {"INDEX.TXT", 80, 4},
                                            {"..\\EVIL", 170, 1},
                                            {"CON.TXT", 170, 2}},
                                           "abc"));
                 },
                 {"--list", "lib"}));
  s.push_back(Sc("LISTCUT",
                 [](const std::string& d) {
                   Put(d + "/LIB.TFL", Raw(3, {{"A.TXT", 94, 1}}, "a"));
                 },
                 {"--list", "lib"}));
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
      // DOS users type the listing's word in any case.
      {"LISTCAPS", [](const std::string& d) { Put(d + "/LIB.TFL", ThreeMembers()); }, "--LIST lib",
       "", 0, "3 members, 20200 bytes"},
  };
}

// --- Runs -----------------------------------------------------------------

struct Outcome {
  int exit_code = -1;
  std::string screen;  // 4,000 bytes: character, attribute, cell by cell
  fake::Tree files;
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
                 const std::string& dump) {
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
    unsetenv("NO_COLOR");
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
    exited = waitpid(pid, &status, WNOHANG) == pid;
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
  o.screen = Slurp(dump);
  return o;
}

// A scratch folder in /tmp with a name DOS shows as it is: eight characters,
// no twin that differs only in case.
class Root {
 public:
  Root() {
    std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
    const char* const chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string name = "MC";
      for (int i = 0; i < 6; ++i) name += chars[random() % 36];
      bool twin = false;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator("/tmp", ec)) {
        std::string other = e.path().filename().string();
        for (char& c : other) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        twin |= other == name;
      }
      if (!twin && mkdir(("/tmp/" + name).c_str(), 0755) == 0) {
        path_ = "/tmp/" + name;
        dos_ = "C:\\TMP\\" + name;
      }
    }
  }
  ~Root() {
    if (path_.empty() || getenv("MORVANE_KEEP_CONFORMANCE") != nullptr) return;
    Wipe(path_);
  }
  static void Wipe(const std::string& path) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) chmod(it->path().c_str(), it->is_directory(ec) ? 0755 : 0644);
    }
    fs::remove_all(path, ec);
  }
  const std::string& path() const { return path_; }
  const std::string& dos() const { return dos_; }

 private:
  std::string path_;
  std::string dos_;
};

std::string DosPath(const std::string& rel) {
  std::string s = rel;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

void Prepare(const Root& root, const Scenario& sc) {
  const std::string dir = root.path() + "/" + sc.name;
  Root::Wipe(dir);
  MakeDir(dir);
  if (sc.make) sc.make(dir);
}

std::string Where(const Root& root, const Scenario& sc) {
  return root.path() + "/" + sc.name + (sc.cwd.empty() ? "" : "/" + sc.cwd);
}

std::string ProgramDir(const Root& root, const Scenario& sc) {
  return root.path() + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
}

// The DOSBox configuration of one start: the host's root as C:, then one
// MVRUN line per job.
void WriteDosboxConfig(const std::string& path, const std::string& machine,
                       const std::vector<std::string>& lines) {
  std::ofstream conf(path, std::ios::binary);
  conf << "[sdl]\noutput=surface\n"
       << "[dosbox]\nmachine=" << machine << "\nmemsize=16\n"
       << "[cpu]\ncore=normal\ncycles=max\n"
       << "[mixer]\nnosound=true\n"
       << "[speaker]\npcspeaker=false\n"
       << "[autoexec]\nmount c /\nc:\n";
  for (const std::string& l : lines) conf << l << "\n";
  conf << "exit\n";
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

std::string FindDosbox() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/dosbox").c_str(), X_OK) == 0) return dir + "/dosbox";
  }
  return "";
}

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

std::string TreeDiff(const fake::Tree& linux_files, const fake::Tree& dos_files) {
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
  std::map<std::string, fake::Tree> dos_only_before;
  int scenarios = 0;
  double dosbox_seconds = 0;
  double mono_seconds = 0;
  // MORVANE.EXE under Wine.
  std::string windows_skip;
  std::string windows_failure;
  std::map<std::string, Outcome> windows_runs;
  double wine_seconds = 0;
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
  o.screen = Slurp(job_base + ".SCR");
  o.files = fake::Snapshot(folder);
  return o;
}

void WriteJob(const std::string& path, const std::string& program, const std::string& cwd,
              const std::string& tail, const std::string& keys, const std::string& options) {
  std::ofstream job(path, std::ios::binary);
  job << program << "\r\n"
      << cwd << "\r\n"
      << tail << "\r\n"
      << keys << "\r\n"
      << options << "\r\n";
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
  MakeDir(here + "/JOBS");
  fs::copy_file(build + "/WINRUN.EXE", here + "/WINRUN.EXE");
  std::ofstream list(here + "/JOBS/LIST.TXT", std::ios::binary);
  for (const Scenario& sc : scenarios) {
    const std::string dir = here + "/" + sc.name;
    Root::Wipe(dir);
    MakeDir(dir);
    if (sc.make) sc.make(dir);
    const std::string program_dir = here + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
    MakeDir(program_dir);
    fs::copy_file(build + "/MORVANE.EXE", program_dir + "/MORVANE.COM",
                  fs::copy_options::overwrite_existing);
    const std::string prog =
        root.dos() + (sc.program_dir.empty() ? "" : "\\" + sc.program_dir) + "\\MORVANE.COM";
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(here + "/JOBS/" + sc.name + ".JOB", prog, cwd, " " + Join(sc.args, " "),
             WindowsKeys(sc.keys), "");
    list << root.dos() << "\\JOBS\\" << sc.name << ".JOB\r\n";
  }
  list.close();
  const int status =
      wine->RunOnTerminal({here + "/WINRUN.EXE", root.dos() + "\\JOBS\\LIST.TXT"}, here, 600);
  r->wine_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) r->windows_failure = "WINRUN.EXE ended with " + std::to_string(status);
  for (const Scenario& sc : scenarios) {
    Outcome o = ReadDosOutcome(here + "/JOBS/" + sc.name, here + "/" + sc.name);
    if (!o.problem.empty()) o.problem = "no exit code from the Windows run (WINRUN.EXE stopped)";
    r->windows_runs[sc.name] = o;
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
  if (!missing.empty()) {
    (required ? r->failure : r->skip) =
        "missing: " + missing +
        "(cmake --preset dos && cmake --build --preset dos; apt-get install dosbox)";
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
  MakeDir(root.path() + "/JOBS");
  MakeDir(root.path() + "/JOBS/MONO");
  MakeDir(root.path() + "/LINUX");
  // The Linux binary first lies where MORVANE.COM will lie, under the same
  // name, so that both show the same path on the usage screen.
  const auto place_programs = [&](const std::string& from) {
    for (const Scenario& sc : scenarios) {
      const std::string to = ProgramDir(root, sc) + "/MORVANE.COM";
      MakeDir(ProgramDir(root, sc));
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
                         root.path() + "/LINUX/" + sc.name + ".SCR");
    o.files = fake::Snapshot(root.path() + "/" + sc.name);
    r->linux_runs[sc.name] = o;
    Prepare(root, sc);
  }
  place_programs(dos_build + "/MORVANE.COM");

  // One DOSBox start for all of them.
  std::vector<std::string> lines;
  for (const Scenario& sc : scenarios) {
    const std::string prog =
        root.dos() + (sc.program_dir.empty() ? "" : "\\" + sc.program_dir) + "\\MORVANE.COM";
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(root.path() + "/JOBS/" + sc.name + ".JOB", prog, cwd, " " + Join(sc.args, " "),
             DosKeys(sc.keys), "");
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + sc.name + ".JOB");
  }
  for (const DosOnly& d : DosOnlyCases()) {
    const std::string dir = root.path() + "/" + d.name;
    MakeDir(dir);
    if (d.make) d.make(dir);
    r->dos_only_before[d.name] = fake::Snapshot(dir);
    WriteJob(root.path() + "/JOBS/" + d.name + ".JOB", root.dos() + "\\MORVANE.COM",
             root.dos() + "\\" + d.name, " " + d.tail, "", d.options);
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + d.name + ".JOB");
  }
  WriteDosboxConfig(root.path() + "/DOSBOX.CNF", "svga_s3", lines);
  const DosboxRun run = RunDosbox(root.path() + "/DOSBOX.CNF", 120);
  r->dosbox_seconds = run.seconds;
  for (const Scenario& sc : scenarios) {
    r->dos_runs[sc.name] =
        ReadDosOutcome(root.path() + "/JOBS/" + sc.name, root.path() + "/" + sc.name);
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
  WriteDosboxConfig(root.path() + "/HERCULES.CNF", "hercules", lines);
  const DosboxRun mono = RunDosbox(root.path() + "/HERCULES.CNF", 60);
  r->mono_seconds = mono.seconds;
  for (const Scenario& sc : scenarios) {
    if (!sc.mono) continue;
    r->mono_runs[sc.name] =
        ReadDosOutcome(root.path() + "/JOBS/MONO/" + sc.name, root.path() + "/" + sc.name);
  }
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
          "Hercules machine; Wine %.1f s\n",
          g_results->scenarios, g_results->dosbox_seconds, g_results->mono_seconds,
          g_results->wine_seconds);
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

void Compare(const Outcome& linux_run, const Outcome& dos_run) {
  ASSERT_EQ(linux_run.problem, "");
  ASSERT_EQ(dos_run.problem, "");
  EXPECT_EQ(linux_run.exit_code, dos_run.exit_code) << "exit codes differ";
  EXPECT_TRUE(linux_run.screen == dos_run.screen) << "the screens differ:\n"
                                                  << ScreenDiff(linux_run.screen, dos_run.screen);
  EXPECT_TRUE(linux_run.files == dos_run.files) << "the files differ:\n"
                                                << TreeDiff(linux_run.files, dos_run.files);
}

TEST_P(Conformance, TheSameFilesExitCodeAndScreen) {
  const Scenario& sc = GetParam();
  const Results& r = Everything();
  Compare(r.linux_runs.at(sc.name), r.dos_runs.at(sc.name));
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
