// The replace of a library where rename does not replace (DOS): the old one
// steps aside under its backup name, the new one takes its name, the old one
// goes.
// Each operation of a creation is failed in turn, once and from then on, and
// the run is killed at it (no clean-up at all); at that moment one whole
// library must lie under LIB.TFL or the backup, and the next run of either mode
// must put the right one in place before it does anything else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "doubles/faulty_platform.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/scratch.h"
#include "tool/create.h"

namespace {

using doubles::FaultSpec;
using support::Member;

constexpr platform::DosError kInjected = 29;
const std::string kTemp = support::TemporaryOf("LIB.TFL");
const std::string kBackup = support::BackupOf("LIB.TFL");
// The same as DOS paths below C:\.
const std::string kDosTemp = support::TemporaryOf("LIB.TFL", '\\');
const std::string kDosBackup = support::BackupOf("LIB.TFL", '\\');

const std::vector<Member> kSources = {{"A.TXT", "first text\r\n"},
                                      {"B.TXT", std::string(900, 'b')}};

std::string OldLibrary() {
  return support::LibraryImage("Old", "Someone", {{"X.TXT", "old member\r\n"}});
}
std::string NewLibrary() { return support::LibraryImage("Old", "Someone", kSources); }

struct Folder {
  Folder() {
    support::MakeDirs(tmp.Sub("TEXTS"));
    for (const Member& m : kSources) support::WriteFile(tmp.Sub("TEXTS/" + m.name), m.data);
    support::WriteFile(tmp.Sub("LIB.TFL"), OldLibrary());
  }
  bool Has(const std::string& rel) const { return support::Exists(tmp.Sub(rel)); }
  std::string Read(const std::string& rel) const { return support::ReadFile(tmp.Sub(rel)); }
  support::Scratch tmp;
};

struct Outcome {
  int exit_code = -1;
  uint32_t ops = 0;
  std::vector<doubles::OpRecord> log;
  std::string report;
};

Outcome RunIn(const Folder& f, std::vector<std::string> args, const FaultSpec& fault,
              bool dos_rename = true, const std::string& typed = "") {
  doubles::FakePlatform fake({{'C', f.tmp.path(), {}}});
  fake.replace_overwrites = !dos_rename;
  fake.Type(typed);
  fake.args.insert(fake.args.end(), args.begin(), args.end());
  doubles::FaultyPlatform faulty(&fake);
  faulty.first = fault;
  Outcome r;
  r.exit_code = support::RunMorvane(&faulty);
  r.ops = faulty.ops;
  r.log = faulty.log;
  r.report = fake.stdout_text;
  return r;
}

FaultSpec At(FaultSpec::Kind kind, uint32_t n, bool lasting) {
  FaultSpec f;
  f.kind = kind;
  f.at = n;
  f.lasting = lasting;
  f.error = kInjected;
  return f;
}

std::string Describe(const Outcome& r) {
  std::string text;
  uint32_t n = 0;
  for (const doubles::OpRecord& op : r.log) {
    text += std::to_string(++n) + " " + doubles::OpName(op.op) + " " + op.path + " -> " +
            std::to_string(op.result) + (op.faulted ? " (injected)" : "") + "\n";
  }
  return text + "stdout: " + r.report;
}

TEST(DosReplace, EveryStepFailedOrKilledLeavesOneWholeLibraryAndTheNextRunPutsItInPlace) {
  const std::vector<std::string> create = {"LIB", "TEXTS"};
  Outcome clean;
  {
    Folder f;
    clean = RunIn(f, create, FaultSpec{});
    ASSERT_EQ(clean.exit_code, 0) << Describe(clean);
    EXPECT_EQ(f.Read("LIB.TFL"), NewLibrary());
    EXPECT_FALSE(f.Has(kTemp));
    EXPECT_FALSE(f.Has(kBackup));
    // The replace itself: the old one aside, the new one in place, the old
    // one dropped, each after the new library was committed.
    std::string steps;
    for (const doubles::OpRecord& op : clean.log) {
      if (op.op == doubles::Op::kReplace || op.op == doubles::Op::kDelete ||
          op.op == doubles::Op::kCommit) {
        steps += std::string(doubles::OpName(op.op)) + " " + op.path + "\n";
      }
    }
    EXPECT_EQ(steps,
              "Commit \n"
              "Replace C:\\LIB.TFL => C:\\" +
                  kDosBackup + "\n" + "Replace C:\\" + kDosTemp + " => C:\\LIB.TFL\n" +
                  "Delete C:\\" + kDosBackup + "\n");
  }

  struct Kind {
    const char* name;
    FaultSpec::Kind kind;
    bool lasting;
  };
  const Kind kinds[] = {
      {"killed", FaultSpec::Kind::kKill, false},
      {"failed once", FaultSpec::Kind::kError, false},
      {"failed from then on", FaultSpec::Kind::kError, true},
  };
  const std::vector<std::string> next_runs[] = {create, {"LIB", "OUT", "-x"}};
  int runs = 0;
  int left_aside = 0;
  for (const Kind& k : kinds) {
    for (uint32_t n = 1; n <= clean.ops; ++n) {
      for (const std::vector<std::string>& next : next_runs) {
        SCOPED_TRACE(std::string(k.name) + " at operation " + std::to_string(n) + " of " +
                     std::to_string(clean.ops) + ", then " + next.back());
        Folder f;
        const Outcome faulted = RunIn(f, create, At(k.kind, n, k.lasting));
        ++runs;
        SCOPED_TRACE(Describe(faulted));
        // The moment of the stop: the old library or the new one under its
        // name, or the old one set aside while the name is free.
        const std::string lib = f.Has("LIB.TFL") ? f.Read("LIB.TFL") : "<none>";
        const bool whole = lib == OldLibrary() || lib == NewLibrary() ||
                           (lib == "<none>" && f.Has(kBackup) && f.Read(kBackup) == OldLibrary());
        EXPECT_TRUE(whole) << "no whole library at the stop; LIB.TFL: " << lib.size() << " bytes";
        if (f.Has(kBackup)) {
          ++left_aside;
          EXPECT_EQ(f.Read(kBackup), OldLibrary());
        }
        if (k.kind == FaultSpec::Kind::kError) {
          // A fault the run could pass over, the failure reported, or a
          // refusal of the library's name (255).
          if (faulted.exit_code == 0) {
            EXPECT_EQ(lib, NewLibrary());
            EXPECT_FALSE(f.Has(kBackup));
          } else if (faulted.exit_code != 255) {
            EXPECT_TRUE(faulted.exit_code == kInjected || faulted.exit_code == 103)
                << "exit code " << faulted.exit_code;
            EXPECT_EQ(faulted.report.find("Runtime error"), 0u);
          }
        }
        const std::string before = lib != "<none>" ? lib : OldLibrary();

        const Outcome after = RunIn(f, next, FaultSpec{});
        SCOPED_TRACE("next run:\n" + Describe(after));
        EXPECT_EQ(after.exit_code, 0);
        EXPECT_FALSE(f.Has(kBackup)) << "the old library is still aside";
        if (next.back() == "-x") {
          EXPECT_EQ(f.Read("LIB.TFL"), before) << "the wrong library was put in place";
          support::LibraryView view;
          ASSERT_TRUE(support::ReadLibraryImage(before, &view));
          for (const Member& m : view.members) EXPECT_EQ(f.Read("OUT/" + m.name), m.data);
        } else {
          EXPECT_EQ(f.Read("LIB.TFL"), NewLibrary());
          EXPECT_FALSE(f.Has(kTemp));
        }
      }
    }
  }
  EXPECT_GT(left_aside, 0) << "no stop ever came between the steps of the replace";
  printf(
      "DOS replace: %u operations, %d faulted runs each followed by a next run, %d left the "
      "old library aside\n",
      clean.ops, runs, left_aside);
}

// What the next run makes of what it finds beside the library, with either
// rename rule: the backup is set right only when it is a plain file (never
// a link planted at its name, which would make the library a link to a file
// elsewhere), and a library's name held by a directory keeps it.
TEST(DosReplace, TheNextRunSetsRightOnlyWhatAnInterruptedReplaceLeaves) {
  struct Case {
    const char* name;
    const char* lib;        // "old", "new", "dir" or "" (none)
    const char* backup;     // "old", "dir", "link" or ""
    const char* lib_after;  // "" for none
    bool backup_after;
  };
  const Case cases[] = {
      {"set aside, name free", "", "old", "old", false},
      {"new in place, old not dropped", "new", "old", "new", false},
      {"nothing left", "old", "", "old", false},
      {"a directory of the backup's name", "old", "dir", "old", true},
      {"a directory of the library's name", "dir", "old", "dir", true},
      {"a link at the backup's name, name free", "", "link", "", true},
      {"a link at the backup's name, library in place", "old", "link", "old", false},
  };
  for (const bool dos_rename : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dos_rename ? ", DOS rename" : ", replacing rename"));
      Folder f;
      auto put = [&](const std::string& rel, const std::string& what) {
        support::Exists(f.tmp.Sub(rel)) ? void(std::remove(f.tmp.Sub(rel).c_str())) : void();
        if (what == "old") support::WriteFile(f.tmp.Sub(rel), OldLibrary());
        if (what == "new") support::WriteFile(f.tmp.Sub(rel), NewLibrary());
        if (what == "dir") support::MakeDirs(f.tmp.Sub(rel));
        if (what == "link") {
          support::MakeDirs(f.tmp.Sub("ELSEWHERE"));
          support::WriteFile(f.tmp.Sub("ELSEWHERE/VICTIM.TFL"), NewLibrary());
          support::MakeDirs(std::filesystem::path(f.tmp.Sub(rel)).parent_path());
          ASSERT_EQ(symlink(f.tmp.Sub("ELSEWHERE/VICTIM.TFL").c_str(), f.tmp.Sub(rel).c_str()), 0);
        }
      };
      put("LIB.TFL", c.lib);
      put(kBackup, c.backup);
      const Outcome r = RunIn(f, {"LIB", "OUT", "-x"}, FaultSpec{}, dos_rename);
      SCOPED_TRACE(Describe(r));
      const std::string want = c.lib_after;
      if (want == "dir") {
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_TRUE(f.Has("LIB.TFL/"));
      } else if (want.empty()) {
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_FALSE(f.Has("LIB.TFL"));
      } else {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(f.Read("LIB.TFL"), want == "old" ? OldLibrary() : NewLibrary());
      }
      EXPECT_EQ(f.Has(kBackup), c.backup_after);
      if (std::string(c.backup) == "link") {
        EXPECT_EQ(f.Read("ELSEWHERE/VICTIM.TFL"), NewLibrary());
      }
    }
  }
}

// Another library's old library set aside, under the side names of today
// or the hashed one an earlier version shared between LIBAO5IG.TFL and
// LIB.TFL, is never taken, moved or dropped by a run on LIB.TFL, with
// either rename rule and in either mode.
TEST(DosReplace, AnotherLibrarysSetAsideOldLibraryIsNeverTaken) {
  for (const bool dos_rename : {true, false}) {
    SCOPED_TRACE(dos_rename ? "DOS rename" : "replacing rename");
    Folder f;
    ASSERT_EQ(std::remove(f.tmp.Sub("LIB.TFL").c_str()), 0);
    const std::vector<std::string> others = {support::BackupOf("LIBAO5IG.TFL"), "LIB0N27D.$$~"};
    for (const std::string& other : others) support::WriteFile(f.tmp.Sub(other), OldLibrary());
    const Outcome extracted = RunIn(f, {"LIB", "OUT", "-x"}, FaultSpec{}, dos_rename);
    EXPECT_EQ(extracted.exit_code, 255) << Describe(extracted);
    EXPECT_FALSE(f.Has("LIB.TFL"));
    const Outcome created = RunIn(f, {"LIB", "TEXTS"}, FaultSpec{}, dos_rename, "New\rMe\r");
    EXPECT_EQ(created.exit_code, 0) << Describe(created);
    EXPECT_EQ(f.Read("LIB.TFL"), support::LibraryImage("New", "Me", kSources));
    for (const std::string& other : others) EXPECT_EQ(f.Read(other), OldLibrary()) << other;
  }
}

// The set-aside old library is the library's own name in a side folder of
// its own, so that no other library's repair ever finds it: LIBAO5IG.TFL,
// whose old hashed name was LIB.TFL's, has a backup name of its own.
TEST(DosReplace, TheBackupIsTheLibrarysOwnNameInAFolderOfItsOwnAndNeverTheTemporary) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"C:\\LIB.TFL", "C:\\MORVANE.$$~\\LIB.TFL"},
      {"C:\\LIBAO5IG.TFL", "C:\\MORVANE.$$~\\LIBAO5IG.TFL"},
      {"C:\\X\\LIB.DAT", "C:\\X\\MORVANE.$$~\\LIB.DAT"},
      {"C:\\CON.TFL", ""},
  };
  for (const auto& [lib, backup] : cases) {
    SCOPED_TRACE(lib);
    const Str255 name = Str255::From(lib);
    const Str255 got = BackupNameFor(name);
    EXPECT_EQ(std::string(got.Chars(), got.Length()), backup);
    if (!got.Empty()) {
      EXPECT_FALSE(got == TempNameFor(name));
    }
  }
}

}  // namespace
