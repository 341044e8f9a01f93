// A faulty or crowded host never moves the run or ends it in success: case
// twins on the way to the working folder, a folder read or a look that
// fails (injected by strace at every such call), a failure after the new
// library took its place, twins at the side names, a library named as
// another run's temporary, and names DOS cannot hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using support::LibraryImage;
using support::Member;
using support::ReadFile;
using support::Show;
using support::Snapshot;
using support::WriteFile;

const std::vector<Member> kTexts = {{"A.TXT", "first\r\n"}, {"B.TXT", "second\r\n"}};
const std::string kOld = LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
const std::string kNew = LibraryImage("Old", "Me", kTexts);

class HostFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(s_.path().empty());
    for (const Member& m : kTexts) WriteFile(Sub("TEXTS/" + m.name), m.data);
    WriteFile(Sub("LIB.TFL"), kOld);
  }
  std::string Sub(const std::string& rel) const { return s_.Sub(rel); }

  support::RunOptions Options(std::vector<std::string> args, const std::string& cwd = "") const {
    support::RunOptions o;
    o.args = std::move(args);
    o.cwd = cwd.empty() ? s_.path() : cwd;
    o.stdin_bytes = "Typed\nAnew\n";
    return o;
  }
  support::Result Run(std::vector<std::string> args, const std::string& cwd = "") const {
    return support::RunProgram(Options(std::move(args), cwd));
  }
  // `args` under strace, with `call` failing with `error` the `n`th time
  // (0: traced only, counted into `log`).
  support::Result Injected(std::vector<std::string> args, const std::string& call,
                           const std::string& error, int n, const std::string& log) const {
    support::RunOptions o = Options({});
    o.program = strace_;
    o.args = {"-f", "-qq", "-y", "-o", n == 0 ? log : "/dev/null", "-e", "trace=" + call};
    if (n > 0) {
      o.args.push_back("-e");
      o.args.push_back("inject=" + call + ":error=" + error + ":when=" + std::to_string(n));
    }
    o.args.push_back(MORVANE_BINARY);
    o.args.insert(o.args.end(), args.begin(), args.end());
    return support::RunProgram(o);
  }

  support::Scratch s_{"/tmp/morvane-hostfaults_"};
  std::string strace_;
};

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The numbers (from 1) of the traced calls that name `dir`, a folder on
// the way to it, or the root: the program's own, not the loader's.
std::vector<int> CallsOnTheWay(const std::string& log, const std::string& dir) {
  std::vector<int> calls;
  int n = 0;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    ++n;
    if (line.find(dir) != std::string::npos || line.find("</tmp>") != std::string::npos ||
        line.find("</>") != std::string::npos) {
      calls.push_back(n);
    }
    at = end + 1;
  }
  return calls;
}

// Folders that differ only in case from one on the way to the working
// folder, or from the working folder itself: a relative name still
// resolves from where the process stands, in both modes.
TEST_F(HostFaultsTest, TwinsOnTheWayToTheWorkingFolderNeverMoveTheRun) {
  support::MakeDirs(Sub("x/a/b"));
  support::MakeDirs(Sub("x/A"));
  support::MakeDirs(Sub("x/a/B"));
  const std::string here = Sub("x/a/b");
  const support::Result x = Run({Sub("LIB.TFL"), "OUT", "-x"}, here);
  ASSERT_EQ(x.exit_code, 0) << Show(x);
  EXPECT_EQ(ReadFile(here + "/OUT/OLD.TXT"), "old");
  EXPECT_FALSE(fs::exists(Sub("x/OUT")));
  EXPECT_FALSE(fs::exists(Sub("x/a/OUT")));
  // Packing from there, and into a library named from there.
  WriteFile(here + "/T/C.TXT", "third");
  const support::Result c = Run({"HERE", "T"}, here);
  ASSERT_EQ(c.exit_code, 0) << Show(c);
  EXPECT_EQ(ReadFile(here + "/HERE.TFL"), LibraryImage("Typed", "Anew", {{"C.TXT", "third"}}));
  EXPECT_FALSE(fs::exists(Sub("x/a/HERE.TFL")));
}

// Every read of a folder, and every look at a file, failed in turn with
// EIO, in both modes: the run ends with the I/O error report of that code,
// the library untouched (or whole and new after its closing line), no
// second tree made beside the real one, and no success with a file left
// out.
TEST_F(HostFaultsTest, AFailedFolderReadOrLookIsAnIoErrorNeverAShorterAnswer) {
  std::string why;
  strace_ = support::UsableStrace(&why);
  if (strace_.empty()) GTEST_SKIP() << why;
  support::MakeDirs(Sub("out"));  // in lower case: OUT\NEW is made inside it
  const std::string log = s_.path() + ".strace";
  struct Mode {
    std::vector<std::string> args;
    bool creates;
  };
  const Mode modes[] = {{{"LIB", "TEXTS"}, true}, {{"LIB", "OUT\\NEW", "-x"}, false}};
  int runs = 0;
  for (const Mode& mode : modes) {
    for (const std::string call : {"getdents64", "newfstatat"}) {
      const support::Result counted = Injected(mode.args, call, "EIO", 0, log);
      ASSERT_EQ(counted.exit_code, 0) << Show(counted);
      const std::vector<int> calls = CallsOnTheWay(ReadFile(log), s_.path());
      fs::remove(log);
      ASSERT_FALSE(calls.empty()) << call;
      // Each run starts from the same folder.
      fs::remove_all(Sub("out"));
      support::MakeDirs(Sub("out"));
      WriteFile(Sub("LIB.TFL"), kOld);
      const support::Tree before = Snapshot(s_.path());
      for (const int n : calls) {
        SCOPED_TRACE(mode.args[1] + ", " + call + " #" + std::to_string(n));
        const support::Result r = Injected(mode.args, call, "EIO", n, "");
        ++runs;
        const std::string lib = ReadFile(Sub("LIB.TFL"));
        if (r.exit_code == 0) {
          // The failed call changed nothing the run needed.
          if (mode.creates) {
            EXPECT_EQ(lib, kNew);
          } else {
            EXPECT_EQ(ReadFile(Sub("out/NEW/OLD.TXT")), "old");
          }
        } else {
          EXPECT_EQ(r.exit_code, 31) << Show(r);
          EXPECT_NE(r.out.find("Runtime error 031 at "), std::string::npos) << Show(r);
          const bool closed = r.out.find("successfully created") != std::string::npos;
          EXPECT_EQ(lib, closed ? kNew : kOld);
        }
        // An emptied side folder that could not be removed may stay.
        const std::string side = "+" + std::string(side_names::kTemporaryFolder) + "/";
        for (const std::string& c : support::Changed(before, Snapshot(s_.path()))) {
          EXPECT_TRUE(c == "~LIB.TFL" || c.rfind("+out/NEW", 0) == 0 || c == side)
              << "changed: " << c;
        }
        fs::remove_all(Sub("out/NEW"));
        fs::remove_all(Sub(side_names::kTemporaryFolder));
        WriteFile(Sub("LIB.TFL"), kOld);
      }
    }
  }
  printf("host faults: %d runs, each with one folder read or look failed\n", runs);
}

// The flush of the folder after the rename fails: the new library is in
// place, so its closing line is written, and then the report of the flush
// with its code as the exit code.
TEST_F(HostFaultsTest, AFailureAfterTheRenameIsToldAfterTheClosingLine) {
  std::string why;
  strace_ = support::UsableStrace(&why);
  if (strace_.empty()) GTEST_SKIP() << why;
  const std::string log = s_.path() + ".strace";
  ASSERT_EQ(Injected({"LIB", "TEXTS"}, "fsync", "EIO", 0, log).exit_code, 0);
  const int fsyncs = CountLines(ReadFile(log));
  fs::remove(log);
  ASSERT_GE(fsyncs, 2);  // the library's, then its folder's
  WriteFile(Sub("LIB.TFL"), kOld);
  const support::Result r = Injected({"LIB", "TEXTS"}, "fsync", "EIO", fsyncs, "");
  EXPECT_EQ(r.exit_code, 31) << Show(r);
  EXPECT_EQ(ReadFile(Sub("LIB.TFL")), kNew);
  const size_t closing = r.out.find("successfully created [2 files");
  const size_t report = r.out.find("Runtime error 031 at 0309:0000.");
  ASSERT_NE(closing, std::string::npos) << Show(r);
  ASSERT_NE(report, std::string::npos) << Show(r);
  EXPECT_LT(closing, report);
  EXPECT_FALSE(fs::exists(Sub(side_names::kTemporaryFolder)));
  // The flush of the library itself comes before the rename: the old one
  // stays, and no closing line.
  WriteFile(Sub("LIB.TFL"), kOld);
  const support::Result before = Injected({"LIB", "TEXTS"}, "fsync", "EIO", 1, "");
  EXPECT_EQ(before.exit_code, 31) << Show(before);
  EXPECT_EQ(ReadFile(Sub("LIB.TFL")), kOld);
  EXPECT_EQ(before.out.find("successfully"), std::string::npos);
}

// Twins at a side name, or on the way to the library, are refused in words
// on every run, never with a bare code; nothing is changed.
TEST_F(HostFaultsTest, TwinsAtTheSideNamesAreRefusedInWords) {
  const std::string lib = s_.Dos() + "\\LIB.TFL";
  const std::string twins = "Two files with the same DOS name: " + s_.Dos() + "\\";
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // made as files ("/" at the end: folders)
    std::vector<std::string> args;
    std::string last_line;
  };
  const Case cases[] = {
      {"backup twins, extracting",
       {"MORVANE.$$~/LIB.TFL", "MORVANE.$$~/lib.tfl"},
       {"LIB", "OUT", "-x"},
       twins + "MORVANE.$$~\\LIB.TFL"},
      {"backup twins, creating",
       {"MORVANE.$$~/LIB.TFL", "MORVANE.$$~/lib.tfl"},
       {"LIB", "TEXTS"},
       twins + "MORVANE.$$~\\LIB.TFL"},
      {"backup folder twins",
       {"MORVANE.$$~/", "morvane.$$~/"},
       {"LIB", "TEXTS"},
       twins + "MORVANE.$$~\\LIB.TFL"},
      {"temporary twins",
       {"MORVANE.$$$/LIB.TFL", "MORVANE.$$$/lib.tfl"},
       {"LIB", "TEXTS"},
       twins + "MORVANE.$$$\\LIB.TFL"},
      {"temporary folder twins",
       {"MORVANE.$$$/", "morvane.$$$/"},
       {"LIB", "TEXTS"},
       twins + "MORVANE.$$$\\LIB.TFL"},
      {"a file at the side folder's name",
       {"MORVANE.$$$"},
       {"LIB", "TEXTS"},
       "A file stands in the way: " + s_.Dos() + "\\MORVANE.$$$"},
      {"folder twins on the way, creating",
       {"D/", "d/"},
       {"D\\LIB", "TEXTS"},
       "Invalid library filename."},
      {"folder twins on the way, extracting",
       {"D/", "d/"},
       {"D\\LIB", "TEXTS", "-x"},
       "Specified library file does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& e : c.entries) {
      if (e.back() == '/') {
        support::MakeDirs(Sub(e));
      } else {
        WriteFile(Sub(e), kOld);
      }
    }
    const support::Tree before = Snapshot(s_.path());
    for (int run = 0; run < 2; ++run) {
      const support::Result r = Run(c.args);
      EXPECT_EQ(r.exit_code, 255) << Show(r);
      EXPECT_EQ(support::LastLine(r), c.last_line);
      EXPECT_EQ(support::Changed(before, Snapshot(s_.path())), std::vector<std::string>{});
    }
    for (const std::string& e : c.entries) fs::remove_all(Sub(e));
  }
}

// A link planted at the side folder's name never has the temporary
// written where it leads.
TEST_F(HostFaultsTest, ALinkAtTheSideFoldersNameIsNeverWrittenThrough) {
  support::MakeDirs(Sub("OUTSIDE"));
  WriteFile(Sub("OUTSIDE/VICTIM.TXT"), "the victim's own bytes");
  fs::create_directory_symlink("OUTSIDE", Sub(side_names::kTemporaryFolder));
  const support::Tree outside = Snapshot(Sub("OUTSIDE"));
  const support::Result r = Run({"LIB", "TEXTS"});
  EXPECT_EQ(r.exit_code, 255) << Show(r);
  EXPECT_EQ(support::LastLine(r), "A file stands in the way: " + s_.Dos() + "\\MORVANE.$$$");
  EXPECT_EQ(support::Changed(outside, Snapshot(Sub("OUTSIDE"))), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(Sub("LIB.TFL")), kOld);
  EXPECT_TRUE(fs::is_symlink(Sub(side_names::kTemporaryFolder)));
}

// Names DOS cannot hold: a blank is refused, a trailing dot goes.
TEST_F(HostFaultsTest, NamesDosCannotHoldAreRefusedOrMadeAsDosMakesThem) {
  const support::Tree before = Snapshot(s_.path());
  for (const std::vector<std::string>& args : {std::vector<std::string>{" ", "TEXTS"},
                                               {"NAME ", "TEXTS"},
                                               {"MY LIB", "TEXTS"},
                                               {"LIB", "MY DIR", "-x"},
                                               {"LIB", "TEXTS "}}) {
    SCOPED_TRACE("\"" + args[0] + "\" \"" + args[1] + "\"");
    const support::Result r = Run(args);
    EXPECT_EQ(r.exit_code, 255) << Show(r);
    EXPECT_EQ(support::LastLine(r),
              args[0] == "LIB" ? "Invalid directory name." : "Invalid library filename.");
    EXPECT_EQ(support::Changed(before, Snapshot(s_.path())), std::vector<std::string>{});
  }
  const support::Result named = Run({"NAME.", "TEXTS"});
  ASSERT_EQ(named.exit_code, 0) << Show(named);
  EXPECT_EQ(ReadFile(Sub("NAME")), LibraryImage("Typed", "Anew", kTexts));
  EXPECT_FALSE(fs::exists(Sub("NAME.")));
  const support::Result dir = Run({"LIB", "DIR.", "-x"});
  ASSERT_EQ(dir.exit_code, 0) << Show(dir);
  EXPECT_EQ(ReadFile(Sub("DIR/OLD.TXT")), "old");
  EXPECT_FALSE(fs::exists(Sub("DIR.")));
}

}  // namespace
