// Every file and directory operation of a run failed in turn, SQLite style:
// each mode runs once to count its operations, then once per operation with
// that one failing (once, and from then on), with the Nth write cut short (a
// full disk), and with a second fault in the clean-up of the first. Whatever
// fails, the run must end in a defined way and lose nothing.
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "doubles/faulty_platform.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/scratch.h"

namespace {

using doubles::FaultSpec;
using doubles::Op;
using support::Member;

// A DOS "write fault": no path of the program produces it by itself, so an
// exit code of 29 can only be the injected failure reported.
constexpr platform::DosError kInjected = 29;

enum class Mode { kCreateOverOld, kCreateWithPrompts, kExtractNewDir, kExtractOverFiles };

struct ModeCase {
  const char* name;
  Mode mode;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

bool Creates(Mode m) { return m == Mode::kCreateOverOld || m == Mode::kCreateWithPrompts; }

std::string Bytes(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += static_cast<char>(i % 61 == 60 ? '\n' : 'a' + (i * 7 + static_cast<size_t>(seed)) % 26);
  }
  return s;
}

// The files of a scenario and what a successful run makes of them.
struct Layout {
  std::vector<std::string> args;
  std::string keys;
  std::string old_library;
  std::vector<Member> sources;   // TEXTS, for creation
  std::string new_library;       // what a creation writes
  std::vector<Member> members;   // what an extraction writes
  std::vector<Member> existing;  // files already in the target
  std::string target;            // host folder extraction writes into
};

Layout LayoutFor(Mode mode) {
  Layout l;
  l.sources = {{"A.TXT", Bytes(300, 1)}, {"B.TXT", ""}, {"C.TXT", Bytes(20000, 2)}};
  l.old_library = support::LibraryImage("Old", "Someone", {{"X.TXT", "old member\r\n"}});
  switch (mode) {
    case Mode::kCreateOverOld:
      l.args = {"LIB", "TEXTS"};
      l.new_library = support::LibraryImage("Old", "Someone", l.sources);
      break;
    case Mode::kCreateWithPrompts:
      // Longer than the old texts, so no tail of them is left in the fields.
      l.args = {"LIB", "TEXTS", "-r"};
      l.keys = "New description\rSomeone Else\r";
      l.new_library = support::LibraryImage("New description", "Someone Else", l.sources);
      break;
    case Mode::kExtractNewDir:
      l.args = {"LIB", "OUT\\NEW", "-x"};
      l.members = {{"A.TXT", Bytes(300, 3)},
                   {"B.TXT", ""},
                   {"C.TXT", Bytes(20000, 4)},
                   {"D.TXT", "four\r\n"}};
      l.old_library = support::LibraryImage("Desc", "Auth", l.members);
      l.target = "OUT/NEW";
      break;
    case Mode::kExtractOverFiles:
      l.args = {"LIB", "OUT", "-x"};
      l.members = {{"A.TXT", Bytes(300, 5)}, {"C.TXT", Bytes(700, 6)}};
      l.old_library = support::LibraryImage("Desc", "Auth", l.members);
      l.existing = {{"A.TXT", Bytes(900, 7)}, {"C.TXT", "stale"}};
      l.target = "OUT";
      break;
  }
  return l;
}

struct Outcome {
  int exit_code = -1;
  uint32_t ops = 0;
  uint32_t writes = 0;
  bool stray_temporary = false;
  bool delete_faulted = false;
  bool remove_dir_faulted = false;
  bool second_fired = false;
};

// One run of a scenario in a fresh folder, with the given faults, and every
// check of what it left.
class Scenario {
 public:
  explicit Scenario(Mode mode) : mode_(mode), layout_(LayoutFor(mode)) {
    support::MakeDirs(tmp_.Sub("TEXTS"));
    for (const Member& m : layout_.sources) support::WriteFile(tmp_.Sub("TEXTS/" + m.name), m.data);
    support::WriteFile(tmp_.Sub("LIB.TFL"), layout_.old_library);
    if (!layout_.existing.empty()) {
      support::MakeDirs(tmp_.Sub(layout_.target));
      for (const Member& m : layout_.existing) {
        support::WriteFile(tmp_.Sub(layout_.target + "/" + m.name), m.data);
      }
    }
    before_ = support::Snapshot(tmp_.path());
  }

  Outcome Run(const FaultSpec& first, const FaultSpec& second, bool no_memory = false) {
    doubles::FakePlatform fake({{'C', tmp_.path(), {}}});
    fake.args.insert(fake.args.end(), layout_.args.begin(), layout_.args.end());
    fake.Type(layout_.keys);
    fake.allocation_fails = no_memory;
    doubles::FaultyPlatform faulty(&fake);
    faulty.first = first;
    faulty.second = second;

    Outcome o;
    o.exit_code = support::RunMorvane(&faulty);
    o.ops = faulty.ops;
    o.second_fired = faulty.second_fired_at != 0;
    for (const doubles::OpRecord& r : faulty.log) {
      if (r.op == Op::kWrite) ++o.writes;
      if (r.op == Op::kDelete && r.faulted) o.delete_faulted = true;
      if (r.op == Op::kRemoveDir && r.faulted) o.remove_dir_faulted = true;
    }
    SCOPED_TRACE("operations:\n" + faulty.LogText() + "screen:\n" + Screen(fake) +
                 "stdout: " + fake.stdout_text);
    // Up to the fault the run is the counted one, so the fault always lands.
    if (first.kind != FaultSpec::Kind::kNone) {
      EXPECT_NE(faulty.first_fired_at, 0u) << "the fault was never injected";
    }
    CheckReport(fake, o, first, no_memory);
    EXPECT_EQ(fake.View().OpenHandleCount(), 0) << "a handle was left open";
    EXPECT_TRUE(faulty.OpenHandles().empty()) << "a handle was left open";
    CheckFiles(&o);
    return o;
  }

 private:
  static std::string Screen(const doubles::FakePlatform& fake) {
    std::string s;
    for (const std::string& row : fake.Transcript()) s += "  " + row + "\n";
    return s;
  }

  void CheckReport(const doubles::FakePlatform& fake, const Outcome& o, const FaultSpec& first,
                   bool no_memory) {
    const std::vector<std::string> screen = fake.Transcript();
    const std::string last = screen.empty() ? "" : screen.back();
    if (o.exit_code == 0) {
      EXPECT_EQ(fake.stdout_text, "");
      EXPECT_NE(last.find(Creates(mode_) ? "successfully created" : "files extracted successfully"),
                std::string::npos)
          << "exit code 0 without the closing line";
      return;
    }
    if (o.exit_code == 255) {
      // A refusal: one line on the screen, no error report.
      EXPECT_EQ(fake.stdout_text.find("Runtime error"), std::string::npos);
      EXPECT_FALSE(last.empty()) << "exit code 255 without a message";
      return;
    }
    // The I/O error report, and its code as the exit code; then the cause in
    // words (the file, unless it is memory) and how far the run got.
    static const std::regex kReport(
        "Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"
        "(Cannot [a-z ]+ [^\r\n]+: )?([a-z -]+) \\(([^\r\n]+)\\)\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(fake.stdout_text, m, kReport))
        << "no I/O error report: " << fake.stdout_text;
    EXPECT_EQ(std::stoi(m[1].str()), o.exit_code);
    EXPECT_EQ(m[2].matched, !no_memory) << fake.stdout_text;
    static const std::regex kExtracted("(no member|\\d+ of \\d+ members) extracted");
    if (Creates(mode_)) {
      EXPECT_TRUE(m[4] == "nothing was written" || m[4] == "the old library is kept")
          << fake.stdout_text;
    } else {
      EXPECT_TRUE(std::regex_match(m[4].str(), kExtracted)) << fake.stdout_text;
    }
    if (no_memory) {
      EXPECT_EQ(o.exit_code, 203) << "no copy buffer must stop with 203";
      EXPECT_EQ(m[3], "no memory for the copy buffer");
    } else if (first.kind == FaultSpec::Kind::kShortWrite) {
      EXPECT_EQ(o.exit_code, 101) << "a short write must stop with 101";
      EXPECT_EQ(m[3], "disk full");
    } else {
      // The fault itself is the cause, also where the file it left unopened
      // stops the run later.
      EXPECT_EQ(m[3], "write fault") << fake.stdout_text;
      // The failure itself, or 103 for the file it left unopened.
      EXPECT_TRUE(o.exit_code == kInjected || o.exit_code == 103) << "exit " << o.exit_code;
    }
  }

  void CheckFiles(Outcome* o) {
    const support::Tree after = support::Snapshot(tmp_.path());
    const std::string lib = support::ReadFile(tmp_.Sub("LIB.TFL"));
    if (Creates(mode_)) {
      EXPECT_EQ(lib, o->exit_code == 0 ? layout_.new_library : layout_.old_library)
          << (o->exit_code == 0 ? "the new library is not whole"
                                : "the old library was changed by a failed run");
      o->stray_temporary = support::Exists(tmp_.Sub(support::TemporaryOf("LIB.TFL")));
      if (o->stray_temporary) {
        EXPECT_TRUE(o->delete_faulted) << "a temporary was left behind";
        EXPECT_NE(o->exit_code, 0);
      }
      // The side folder stays only where the temporary in it could not be
      // removed, or the folder itself could not.
      const std::string folder = "+" + std::string(side_names::kTemporaryFolder) + "/";
      for (const std::string& c : support::Changed(before_, after)) {
        EXPECT_TRUE(c == "~LIB.TFL" ||
                    (c == "+" + support::TemporaryOf("LIB.TFL") && o->delete_faulted) ||
                    (c == folder && (o->delete_faulted || o->remove_dir_faulted)))
            << "changed outside the library: " << c;
      }
      return;
    }
    EXPECT_EQ(lib, layout_.old_library) << "extraction changed the library";
    const std::string prefix = layout_.target.substr(0, layout_.target.find('/'));
    for (const std::string& c : support::Changed(before_, after)) {
      EXPECT_EQ(c.compare(1, prefix.size(), prefix), 0) << "written outside the target: " << c;
    }
    // Members in index order: complete ones, then at most one cut short,
    // then ones not reached (absent, or as they were).
    bool reached_end = false;
    for (const Member& m : layout_.members) {
      const std::string path = tmp_.Sub(layout_.target + "/" + m.name);
      std::string old;
      bool had = false;
      for (const Member& e : layout_.existing) {
        if (e.name == m.name) old = e.data, had = true;
      }
      const bool exists = support::Exists(path);
      const std::string now = exists ? support::ReadFile(path) : "";
      const bool untouched = had ? (exists && now == old) : !exists;
      if (!reached_end && exists && now == m.data) continue;
      EXPECT_NE(o->exit_code, 0) << m.name << " not extracted whole by a successful run";
      if (!reached_end) {
        reached_end = true;
        EXPECT_TRUE(untouched || (exists && m.data.compare(0, now.size(), now) == 0))
            << m.name << " holds bytes that are not the member's";
      } else {
        EXPECT_TRUE(untouched) << m.name << " was written after the run stopped";
      }
    }
  }

  Mode mode_;
  Layout layout_;
  support::Scratch tmp_;
  support::Tree before_;
};

FaultSpec Error(uint32_t at, bool lasting) {
  FaultSpec f;
  f.kind = FaultSpec::Kind::kError;
  f.at = at;
  f.lasting = lasting;
  f.error = kInjected;
  return f;
}

FaultSpec ShortWrite(uint32_t at, bool lasting) {
  FaultSpec f;
  f.kind = FaultSpec::Kind::kShortWrite;
  f.at = at;
  f.lasting = lasting;
  return f;
}

// The first operation of the given kinds after the first fault fails too.
FaultSpec InCleanUp(doubles::OpMask ops, bool lasting) {
  FaultSpec f = Error(1, lasting);
  f.ops = ops;
  return f;
}

struct Variant {
  const char* name;
  bool writes_only;  // N counts the writes rather than all operations
  FaultSpec (*first)(uint32_t n);
  FaultSpec second;
};

class FaultSweepTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FaultSweepTest, EveryOperationFailedInTurnLosesNothing) {
  const Mode mode = GetParam().mode;
  Outcome clean;
  {
    SCOPED_TRACE("the run without faults");
    clean = Scenario(mode).Run(FaultSpec{}, FaultSpec{});
    ASSERT_EQ(clean.exit_code, 0);
    ASSERT_FALSE(HasFailure());
  }

  const Variant variants[] = {
      {"once", false, [](uint32_t n) { return Error(n, false); }, {}},
      {"lasting", false, [](uint32_t n) { return Error(n, true); }, {}},
      {"short write", true, [](uint32_t n) { return ShortWrite(n, false); }, {}},
      {"disk full", true, [](uint32_t n) { return ShortWrite(n, true); }, {}},
      {"once, then every close fails", false, [](uint32_t n) { return Error(n, false); },
       InCleanUp(doubles::Bit(Op::kClose), true)},
      {"once, then the delete fails", false, [](uint32_t n) { return Error(n, false); },
       InCleanUp(doubles::Bit(Op::kDelete), false)},
  };
  uint32_t runs = 0;
  uint32_t strays = 0;
  for (const Variant& v : variants) {
    const uint32_t count = v.writes_only ? clean.writes : clean.ops;
    int failures = 0;
    uint32_t second_fired = 0;
    for (uint32_t n = 1; n <= count && failures < 3; ++n) {
      SCOPED_TRACE(std::string(v.name) + ", operation " + std::to_string(n) + " of " +
                   std::to_string(count));
      const bool failed_before = HasFailure();
      Scenario s(mode);
      const Outcome o = s.Run(v.first(n), v.second);
      ++runs;
      second_fired += o.second_fired ? 1 : 0;
      if (o.stray_temporary) {
        // The clean-up could not delete it: the old library is whole (checked
        // above) and the next creation that succeeds takes the temporary
        // over, leaving none behind.
        ++strays;
        SCOPED_TRACE("the next run after a stray temporary");
        const Outcome next = s.Run(FaultSpec{}, FaultSpec{});
        EXPECT_EQ(next.exit_code, 0);
        EXPECT_FALSE(next.stray_temporary);
      }
      if (!failed_before && HasFailure()) ++failures;
    }
    // Extraction deletes nothing, so only creation meets a failing delete.
    if (v.second.kind != FaultSpec::Kind::kNone &&
        (Creates(mode) || v.second.ops != doubles::Bit(Op::kDelete))) {
      EXPECT_GT(second_fired, 0u) << v.name << ": no clean-up ever met the second fault";
    }
  }
  {
    SCOPED_TRACE("no memory for the copy buffer");
    const Outcome o = Scenario(mode).Run(FaultSpec{}, FaultSpec{}, /*no_memory=*/true);
    EXPECT_EQ(o.exit_code, 203);
  }
  printf("fault sweep %s: %u operations (%u writes), %u faulted runs, %u stray temporaries\n",
         GetParam().name, clean.ops, clean.writes, runs, strays);
}

// A write that fails is told at the guard of the step that made it, under
// that step's progress line: a field of the header and index (its entry as
// the member), a member's bytes at that member's close, the second pass.
// Nothing may wait to fail at some later step.
TEST(FaultAtItsStep, AFailedWriteIsToldAtTheStepThatMadeIt) {
  const struct {
    const char* name;
    int members;  // TEXTS\F01.TXT and on, 10 bytes each
    FaultSpec fault;
    const char* report;
    const char* row;
  } kCases[] = {
      {"the header fails", 2, Error(1, false), "Runtime error 029 at 0104:0000.",
       "Generating library header ..."},
      // Half of the 75-byte header: the write ends inside the description.
      {"the header cut short", 2, ShortWrite(1, true), "Runtime error 101 at 0105:0000.",
       "Generating library header ..."},
      // Half of the 228-byte index: the write ends at the name of entry 7.
      {"a longer index cut short", 12, ShortWrite(2, true), "Runtime error 101 at 0114:0007.",
       "Generating library header ..."},
      {"member 1's bytes", 2, ShortWrite(3, true), "Runtime error 101 at 0305:0001.",
       "Adding: TEXTS\\F01.TXT"},
      {"member 2's bytes", 2, ShortWrite(4, true), "Runtime error 101 at 0305:0002.",
       "Adding: TEXTS\\F02.TXT"},
      {"the second pass", 2, ShortWrite(5, true), "Runtime error 101 at 0105:0000.",
       "Creating textfile library index ..."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    support::Scratch tmp;
    support::MakeDirs(tmp.Sub("TEXTS"));
    for (int i = 1; i <= c.members; ++i) {
      const std::string number = std::to_string(i);
      support::WriteFile(tmp.Sub("TEXTS/F" + std::string(2 - number.size(), '0') + number + ".TXT"),
                         "ten bytes.");
    }
    const std::string old = support::LibraryImage("Old", "Someone", {{"X.TXT", "old member\r\n"}});
    support::WriteFile(tmp.Sub("LIB.TFL"), old);
    doubles::FakePlatform fake({{'C', tmp.path(), {}}});
    fake.args.insert(fake.args.end(), {"LIB", "TEXTS"});
    doubles::FaultyPlatform faulty(&fake);
    faulty.first = c.fault;
    faulty.first.ops = doubles::Bit(Op::kWrite);
    const int code = support::RunMorvane(&faulty);
    EXPECT_EQ(code, c.fault.kind == FaultSpec::Kind::kError ? kInjected : 101);
    // Named with the file written, the temporary, and the old library kept.
    EXPECT_EQ(fake.stdout_text,
              std::string(c.report) + "\r\nCannot write C:\\" +
                  support::TemporaryOf("LIB.TFL", '\\') +
                  (c.fault.kind == FaultSpec::Kind::kError ? ": write fault" : ": disk full") +
                  " (the old library is kept)\r\n");
    const std::vector<std::string> rows = fake.Transcript();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), c.row);
    EXPECT_EQ(support::ReadFile(tmp.Sub("LIB.TFL")), old);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSweepTest,
                         ::testing::Values(ModeCase{"CreateOverOld", Mode::kCreateOverOld},
                                           ModeCase{"CreateWithPrompts", Mode::kCreateWithPrompts},
                                           ModeCase{"ExtractNewDir", Mode::kExtractNewDir},
                                           ModeCase{"ExtractOverFiles", Mode::kExtractOverFiles}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
