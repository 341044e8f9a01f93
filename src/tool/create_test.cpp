#include "tool/create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doubles/fake_platform.h"
#include "doubles/faulty_platform.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/scratch.h"
#include "tool/member_names.h"

namespace {

using support::Snapshot;
using support::Tree;

// C:\LIB.TFL holds an old library; C:\TEXTS three files to pack.
void Populate(const std::string& root) {
  support::MakeDirs(root + "/TEXTS");
  support::WriteFile(root + "/TEXTS/A.TXT", "alpha\r\n");
  support::WriteFile(root + "/TEXTS/B.TXT", "");
  support::WriteFile(root + "/TEXTS/C.TXT", std::string(3000, 'c'));
  support::WriteFile(root + "/LIB.TFL",
                     support::LibraryImage("Old library", "Someone", {{"X.TXT", "x"}}));
}

std::unique_ptr<doubles::FakePlatform> Fake(const support::Scratch& c,
                                            std::vector<std::string> args = {}) {
  auto f =
      std::make_unique<doubles::FakePlatform>(std::vector<hostview::Drive>{{'C', c.path(), {}}});
  f->args = {"C:\\MORVANE.COM", "C:\\LIB.TFL", "C:\\TEXTS"};
  for (auto& a : args) f->args.push_back(std::move(a));
  return f;
}

bool Shows(const doubles::FakePlatform& f, const std::string& text) {
  for (const std::string& row : f.Transcript()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// "Runtime error NNN at SSSS:MMMM." on a line of its own, NNN the exit code,
// then one line that says `cause` and how far the run got, `how_far`.
bool IsReport(const std::string& out, int code, const std::string& cause,
              const std::vector<std::string>& how_far) {
  char head[32];
  snprintf(head, sizeof head, "Runtime error %03d at ", code);
  const std::string hex = "0123456789ABCDEF";
  if (out.size() < 33 || out.compare(0, 21, head) != 0 || out[25] != ':') return false;
  for (size_t i : {21, 22, 23, 24, 26, 27, 28, 29}) {
    if (hex.find(out[i]) == std::string::npos) return false;
  }
  if (out.compare(30, 3, ".\r\n") != 0) return false;
  const std::string line = out.substr(33);
  if (line.rfind("Cannot ", 0) != 0 || line.find('\n') != line.size() - 1) return false;
  for (const std::string& how : how_far) {
    const std::string tail = ": " + cause + " (" + how + ")\r\n";
    if (line.size() > tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return false;
}

const doubles::OpRecord* Injected(const doubles::FaultyPlatform& f) {
  for (const doubles::OpRecord& r : f.log) {
    if (r.faulted) return &r;
  }
  return nullptr;
}

// Every file and directory operation of a creation fails in turn, with an
// error or (for writes) as a full disk. Whatever fails, the old library stays
// byte for byte or the new one is complete, no temporary is left, every
// handle is closed, and the run ends with a refusal, the I/O error report of
// the failure, or success.
TEST(CreateFaults, NoFailingOperationLosesTheOldLibrary) {
  support::Scratch ref;
  Populate(ref.path());
  auto ref_fake = Fake(ref);
  doubles::FaultyPlatform clean(ref_fake.get());
  ASSERT_EQ(support::RunMorvane(&clean), 0);
  const std::string made = support::ReadFile(ref.Sub("LIB.TFL"));
  uint32_t writes = 0;
  for (const doubles::OpRecord& r : clean.log) writes += r.op == doubles::Op::kWrite;
  ASSERT_GT(clean.ops, 20u);

  const std::vector<std::string> refusals = {
      "Specified path is not a directory.", "No file(s) found in specified directory.",
      "Invalid library filename.", "Invalid directory name.",
      "No permission to write in the library's directory.",
      "Input ended before the line was entered.",
      // a look failed as twins of a name make it fail
      "Two files with the same DOS name: C:\\MORVANE.$$~\\LIB.TFL",
      "Two files with the same DOS name: C:\\MORVANE.$$$\\LIB.TFL"};
  using Kind = doubles::FaultSpec::Kind;
  for (const Kind kind : {Kind::kError, Kind::kShortWrite}) {
    const uint32_t count = kind == Kind::kError ? clean.ops : writes;
    int reports = 0;
    for (uint32_t at = 1; at <= count; ++at) {
      support::Scratch c;
      Populate(c.path());
      Tree expected = Snapshot(c.path());
      auto inner = Fake(c);
      doubles::FaultyPlatform f(inner.get());
      f.first.kind = kind;
      f.first.at = at;
      f.first.error = platform::kAccessDenied;
      const int rc = support::RunMorvane(&f);
      const doubles::OpRecord* hit = Injected(f);
      SCOPED_TRACE(std::string(kind == Kind::kError ? "error" : "short write") + " at " +
                   std::to_string(at) + ":\n" + f.LogText());
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(f.OpenHandles().empty());
      const bool created = Shows(*inner, "successfully created [3 files]");
      if (created) expected["LIB.TFL"] = made;
      // A side folder that could not be removed stays, empty.
      if (hit->op == doubles::Op::kRemoveDir) expected[hit->path.substr(3) + "/"] = "";
      EXPECT_EQ(support::Changed(expected, Snapshot(c.path())), std::vector<std::string>{});
      if (rc == 0) {
        EXPECT_TRUE(created);
        EXPECT_EQ(inner->stdout_text, "");
      } else if (rc == 255) {
        EXPECT_FALSE(created);
        EXPECT_EQ(inner->stdout_text, "");
        const std::vector<std::string> rows = inner->Transcript();
        ASSERT_FALSE(rows.empty());
        EXPECT_NE(std::find(refusals.begin(), refusals.end(), rows.back()), refusals.end())
            << rows.back();
      } else {
        ++reports;
        EXPECT_FALSE(created);
        // A member that cannot be opened shows as the read of a file not open.
        const bool member_open =
            hit->op == doubles::Op::kOpen && hit->path.find("TEXTS") != std::string::npos;
        const int code = kind == Kind::kShortWrite ? 101
                         : member_open             ? 103
                                                   : platform::kAccessDenied;
        EXPECT_EQ(rc, code);
        // The cause is the fault itself, also where a later step reports it.
        EXPECT_TRUE(IsReport(inner->stdout_text, rc,
                             kind == Kind::kShortWrite ? "disk full" : "access denied",
                             {"nothing was written", "the old library is kept"}))
            << inner->stdout_text;
      }
    }
    EXPECT_GT(reports, 0);
  }
}

TEST(CreateFaults, NoCopyBufferStopsWith203AndKeepsTheOldLibrary) {
  support::Scratch c;
  Populate(c.path());
  const Tree before = Snapshot(c.path());
  auto f = Fake(c);
  f->allocation_fails = true;
  EXPECT_EQ(support::RunMorvane(f.get()), 203);
  EXPECT_EQ(f->stdout_text,
            "Runtime error 203 at 0121:0000.\r\n"
            "no memory for the copy buffer (the old library is kept)\r\n");
  EXPECT_TRUE(Shows(*f, "Adding textfiles to library ..."));
  EXPECT_EQ(Snapshot(c.path()), before);
}

TEST(CreateStops, BreakOrEndOfInputAtAPromptKeepsTheOldLibrary) {
  struct Case {
    const char* name;
    std::vector<doubles::Key> keys;
  };
  const doubles::Key kBreak{platform::KeyStatus::kBreak, 0};
  const std::vector<Case> cases = {
      {"break at the description", {kBreak}},
      {"break at the author",
       {{platform::KeyStatus::kKey, 'N'}, {platform::KeyStatus::kKey, 13}, kBreak}},
      {"input ends at the author",
       {{platform::KeyStatus::kKey, 'N'}, {platform::KeyStatus::kKey, 13}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    support::Scratch c;
    Populate(c.path());
    const Tree before = Snapshot(c.path());
    auto f = Fake(c, {"-r"});
    f->keys.assign(k.keys.begin(), k.keys.end());
    EXPECT_EQ(support::RunMorvane(f.get()), 255);
    EXPECT_EQ(Snapshot(c.path()), before);
    EXPECT_EQ(f->View().OpenHandleCount(), 0);
  }
}

// Files that cannot be packed get a row each while the screen has room,
// then one row counts the rest; a screen that goes out as text (a pipe, a
// file) loses no row, so it names every one and counts none.
TEST(CreateRows, EveryRefusedFileIsNamedWhereNoRowIsLost) {
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text" : "screen");
    support::Scratch c;
    Populate(c.path());
    for (int i = 10; i < 50; ++i) {
      support::WriteFile(c.path() + "/TEXTS/longname_" + std::to_string(i) + ".txt", "");
    }
    auto f = Fake(c);
    f->screen_is_text = text;
    EXPECT_EQ(support::RunMorvane(f.get()), 255);
    int named = 0;
    std::string counted;
    for (const std::string& row : f->Transcript()) {
      if (row.rfind("Not a DOS 8.3 file name: ", 0) == 0) ++named;
      if (row.rfind("Other files that cannot be packed: ", 0) == 0) counted = row.substr(35);
    }
    if (text) {
      EXPECT_EQ(named, 40);
      EXPECT_EQ(counted, "");
    } else {
      EXPECT_EQ(named, 17);
      EXPECT_EQ(counted, "23");
    }
  }
}

// A break during the member loop stops the run once the member in hand is
// copied, also after the last one: the temporary goes, the old library
// stays byte for byte.
TEST(CreateStops, BreakDuringTheMembersKeepsTheOldLibrary) {
  for (int poll : {1, 3}) {
    SCOPED_TRACE(poll);
    support::Scratch c;
    Populate(c.path());
    const Tree before = Snapshot(c.path());
    auto f = Fake(c);
    f->break_at_poll = poll;
    EXPECT_EQ(support::RunMorvane(f.get()), 255);
    EXPECT_EQ(f->break_polls, poll);
    EXPECT_EQ(f->teletype_text, "^C\r\n");
    EXPECT_EQ(Snapshot(c.path()), before);
    EXPECT_EQ(f->View().OpenHandleCount(), 0);
  }
}

// A file whose size changes between the listing and its copy, larger or
// smaller, is refused, also one that fills the copy buffer exactly when it
// is listed: nothing is stored cut short, and the old library stays.
TEST(CreateChanged, AFileThatGrewOrShrankSinceTheListingIsRefused) {
  const struct {
    const char* name;
    size_t listed;
    size_t read;
  } kCases[] = {
      {"grew past the copy buffer", 20000, 20001},
      {"grew far past it", 20000, 30000},
      {"grew within it", 100, 150},
      {"shrank", 100, 50},
      {"emptied", 20000, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    support::Scratch c;
    Populate(c.path());
    support::WriteFile(c.Sub("TEXTS/GROW.TXT"), std::string(k.listed, 'g'));
    const Tree before = Snapshot(c.path());
    auto f = Fake(c);
    f->before_open = [&](const std::string& host) {
      if (host.size() >= 8 && host.compare(host.size() - 8, 8, "GROW.TXT") == 0) {
        support::WriteFile(host, std::string(k.read, 'g'));
      }
    };
    EXPECT_EQ(support::RunMorvane(f.get()), 255);
    EXPECT_EQ(f->Transcript().back(), "File changed while it was packed: C:\\TEXTS\\GROW.TXT");
    Tree after = Snapshot(c.path());
    EXPECT_EQ(after.erase("TEXTS/GROW.TXT"), 1u);
    Tree expected = before;
    expected.erase("TEXTS/GROW.TXT");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(f->View().OpenHandleCount(), 0);
  }
}

// One more member adds its listing step and the two questions whether it is
// the library or its temporary, its open, read, write and close: nothing
// else, however large the file (its offset is counted, and the index is one
// write in each pass).
TEST(CreateCost, EachMemberCostsOneOpenReadWriteAndClose) {
  auto ops_for = [](int members) {
    support::Scratch c;
    Populate(c.path());
    for (int i = 0; i < members; ++i) {
      support::WriteFile(c.Sub("TEXTS/M" + std::to_string(i) + ".TXT"), std::string(100, 'm'));
    }
    auto f = Fake(c);
    doubles::FaultyPlatform counted(f.get());
    EXPECT_EQ(support::RunMorvane(&counted), 0);
    return counted.ops;
  };
  EXPECT_EQ(ops_for(1) - ops_for(0), 7u);
  EXPECT_EQ(ops_for(5) - ops_for(0), 35u);
}

// Both programs name the temporary the same from the same library, since a
// folder may be shared with a DOS machine; these names are what MORVANE.COM
// makes too. The temporary is the library's own file name in a side folder
// beside it, so two library names never share one: LIB.TFL and LIB.DAT, or
// two names whose old hashes met (LIB.TFL and LIBAO5IG.TFL). A name DOS
// could never make gets none, so nothing is made for it, and neither does
// one whose side path would pass 255 characters.
TEST(TempName, IsTheLibrarysOwnNameInASideFolderBesideItAndNeverAnotherLibrarys) {
  // 245 characters, and 243: the side path takes 12 more.
  const std::string folder = "C:\\" + std::string(234, 'D') + "\\";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\LIB.TFL", "C:\\MORVANE.$$$\\LIB.TFL"},
      {"C:\\LIBAO5IG.TFL", "C:\\MORVANE.$$$\\LIBAO5IG.TFL"},
      {"D:\\SHARED\\LIB.TFL", "D:\\SHARED\\MORVANE.$$$\\LIB.TFL"},
      {"C:\\LIB.DAT", "C:\\MORVANE.$$$\\LIB.DAT"},
      {"C:\\SUB.DIR\\LIB", "C:\\SUB.DIR\\MORVANE.$$$\\LIB"},
      {"LIB.TFL", "MORVANE.$$$\\LIB.TFL"},
      {"C:LIB.TFL", "C:MORVANE.$$$\\LIB.TFL"},
      {"C:\\CON.TFL", ""},
      {"C:/NUL", ""},
      {"C:\\.TFL", ""},
      {"C:\\*.TFL", ""},
      {"C:\\A?B.TFL", ""},
      {"C:\\A|B.TFL", ""},
      {"C:\\A\x1b[2J.TFL", ""},
      {folder + "LIB.TFL", ""},
      {folder + "L.TFL", folder + "MORVANE.$$$\\L.TFL"},
  };
  for (const auto& [lib, temp] : cases) {
    SCOPED_TRACE(lib);
    const Str255 got = TempNameFor(Str255::From(lib.c_str()));
    EXPECT_EQ(std::string(got.Chars(), got.Length()), temp);
    if (temp.empty()) continue;
    // The tests' own name for it, and a DOS name at each of its two levels.
    const size_t file = temp.rfind('\\');
    const size_t side = temp.find_last_of("\\:", file - 1) + 1;
    EXPECT_EQ(temp.substr(side), support::TemporaryOf(temp.substr(file + 1), '\\'));
    EXPECT_TRUE(IsPlainDosName(Str255::From(temp.substr(file + 1).c_str())));
    EXPECT_TRUE(IsPlainDosName(Str255::From(temp.substr(side, file - side).c_str())));
  }
}

}  // namespace
