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

#include "platform/fake/fake_platform.h"
#include "platform/fake/faulty_platform.h"
#include "platform/fake/library_image.h"
#include "tool/member_names.h"

namespace {

using fake::Snapshot;
using fake::Tree;

// C:\LIB.TFL holds an old library; C:\TEXTS three files to pack.
void Populate(const std::string& root) {
  fake::MakeDirs(root + "/TEXTS");
  fake::WriteFile(root + "/TEXTS/A.TXT", "alpha\r\n");
  fake::WriteFile(root + "/TEXTS/B.TXT", "");
  fake::WriteFile(root + "/TEXTS/C.TXT", std::string(3000, 'c'));
  fake::WriteFile(root + "/LIB.TFL",
                  fake::LibraryImage("Old library", "Someone", {{"X.TXT", "x"}}));
}

std::unique_ptr<fake::FakePlatform> Fake(const fake::TempDir& c,
                                         std::vector<std::string> args = {}) {
  auto f = std::make_unique<fake::FakePlatform>(std::vector<hostview::Drive>{{'C', c.path(), {}}});
  f->args = {"C:\\MORVANE.COM", "C:\\LIB.TFL", "C:\\TEXTS"};
  for (auto& a : args) f->args.push_back(std::move(a));
  return f;
}

bool Shows(const fake::FakePlatform& f, const std::string& text) {
  for (const std::string& row : f.Transcript()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// "Runtime error NNN at SSSS:MMMM." on a line of its own, NNN the exit code.
bool IsReport(const std::string& out, int code) {
  char head[32];
  snprintf(head, sizeof head, "Runtime error %03d at ", code);
  const std::string hex = "0123456789ABCDEF";
  if (out.size() != 33 || out.compare(0, 21, head) != 0 || out[25] != ':') return false;
  for (size_t i : {21, 22, 23, 24, 26, 27, 28, 29}) {
    if (hex.find(out[i]) == std::string::npos) return false;
  }
  return out.compare(30, 3, ".\r\n") == 0;
}

const fake::OpRecord* Injected(const fake::FaultyPlatform& f) {
  for (const fake::OpRecord& r : f.log) {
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
  fake::TempDir ref;
  Populate(ref.path());
  auto ref_fake = Fake(ref);
  fake::FaultyPlatform clean(ref_fake.get());
  ASSERT_EQ(clean.Run(), 0);
  const std::string made = fake::ReadFile(ref.Sub("LIB.TFL"));
  uint32_t writes = 0;
  for (const fake::OpRecord& r : clean.log) writes += r.op == fake::Op::kWrite;
  ASSERT_GT(clean.ops, 20u);

  const std::vector<std::string> refusals = {"Specified path is not a directory.",
                                             "No file(s) found in specified directory.",
                                             "Invalid library filename.",
                                             "Invalid directory name.",
                                             "No permission to write in the library's directory.",
                                             "Input ended before the line was entered."};
  using Kind = fake::FaultSpec::Kind;
  for (const Kind kind : {Kind::kError, Kind::kShortWrite}) {
    const uint32_t count = kind == Kind::kError ? clean.ops : writes;
    int reports = 0;
    for (uint32_t at = 1; at <= count; ++at) {
      fake::TempDir c;
      Populate(c.path());
      Tree expected = Snapshot(c.path());
      auto inner = Fake(c);
      fake::FaultyPlatform f(inner.get());
      f.first.kind = kind;
      f.first.at = at;
      f.first.error = platform::kAccessDenied;
      const int rc = f.Run();
      const fake::OpRecord* hit = Injected(f);
      SCOPED_TRACE(std::string(kind == Kind::kError ? "error" : "short write") + " at " +
                   std::to_string(at) + ":\n" + f.LogText());
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(f.OpenHandles().empty());
      const bool created = Shows(*inner, "successfully created [3 files]");
      if (created) expected["LIB.TFL"] = made;
      EXPECT_EQ(fake::Changed(expected, Snapshot(c.path())), std::vector<std::string>{});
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
            hit->op == fake::Op::kOpen && hit->path.find("TEXTS") != std::string::npos;
        const int code = kind == Kind::kShortWrite ? 101
                         : member_open             ? 103
                                                   : platform::kAccessDenied;
        EXPECT_EQ(rc, code);
        EXPECT_TRUE(IsReport(inner->stdout_text, rc)) << inner->stdout_text;
      }
    }
    EXPECT_GT(reports, 0);
  }
}

TEST(CreateFaults, NoCopyBufferStopsWith203AndKeepsTheOldLibrary) {
  fake::TempDir c;
  Populate(c.path());
  const Tree before = Snapshot(c.path());
  auto f = Fake(c);
  f->allocation_fails = true;
  EXPECT_EQ(f->Run(), 203);
  EXPECT_EQ(f->stdout_text, "Runtime error 203 at 0121:0000.\r\n");
  EXPECT_TRUE(Shows(*f, "Adding textfiles to library ..."));
  EXPECT_EQ(Snapshot(c.path()), before);
}

TEST(CreateStops, BreakOrEndOfInputAtAPromptKeepsTheOldLibrary) {
  struct Case {
    const char* name;
    std::vector<fake::Key> keys;
  };
  const fake::Key kBreak{platform::KeyStatus::kBreak, 0};
  const std::vector<Case> cases = {
      {"break at the description", {kBreak}},
      {"break at the author",
       {{platform::KeyStatus::kKey, 'N'}, {platform::KeyStatus::kKey, 13}, kBreak}},
      {"input ends at the author",
       {{platform::KeyStatus::kKey, 'N'}, {platform::KeyStatus::kKey, 13}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake::TempDir c;
    Populate(c.path());
    const Tree before = Snapshot(c.path());
    auto f = Fake(c, {"-r"});
    f->keys.assign(k.keys.begin(), k.keys.end());
    EXPECT_EQ(f->Run(), 255);
    EXPECT_EQ(Snapshot(c.path()), before);
    EXPECT_EQ(f->Fs().OpenHandleCount(), 0);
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
    fake::TempDir c;
    Populate(c.path());
    fake::WriteFile(c.Sub("TEXTS/GROW.TXT"), std::string(k.listed, 'g'));
    const Tree before = Snapshot(c.path());
    auto f = Fake(c);
    f->before_open = [&](const std::string& host) {
      if (host.size() >= 8 && host.compare(host.size() - 8, 8, "GROW.TXT") == 0) {
        fake::WriteFile(host, std::string(k.read, 'g'));
      }
    };
    EXPECT_EQ(f->Run(), 255);
    EXPECT_EQ(f->Transcript().back(), "File changed while it was packed: C:\\TEXTS\\GROW.TXT");
    Tree after = Snapshot(c.path());
    EXPECT_EQ(after.erase("TEXTS/GROW.TXT"), 1u);
    Tree expected = before;
    expected.erase("TEXTS/GROW.TXT");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(f->Fs().OpenHandleCount(), 0);
  }
}

// One more member adds its listing step and the two questions whether it is
// the library or its temporary, its open, read, write and close: nothing
// else, however large the file (its offset is counted, and the index is one
// write in each pass).
TEST(CreateCost, EachMemberCostsOneOpenReadWriteAndClose) {
  auto ops_for = [](int members) {
    fake::TempDir c;
    Populate(c.path());
    for (int i = 0; i < members; ++i) {
      fake::WriteFile(c.Sub("TEXTS/M" + std::to_string(i) + ".TXT"), std::string(100, 'm'));
    }
    auto f = Fake(c);
    EXPECT_EQ(f->Run(), 0);
    return f->file_ops;
  };
  EXPECT_EQ(ops_for(1) - ops_for(0), 7u);
  EXPECT_EQ(ops_for(5) - ops_for(0), 35u);
}

// Both programs name the temporary the same from the same library, since a
// folder may be shared with a DOS machine; these names are what MORVANE.COM
// makes too. A library's folder does not change the name, its whole file
// name does (LIB.TFL and LIB.DAT have their own), and a name DOS could never
// make gets none, so nothing is made for it.
TEST(TempName, IsAValidDosNameBesideTheLibraryOfItsOwnAndNeverTheLibrary) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"C:\\LIB.TFL", "C:\\LIB0N27D.$$$"},
      {"D:\\SHARED\\LIB.TFL", "D:\\SHARED\\LIB0N27D.$$$"},
      {"C:\\LIB.DAT", "C:\\LIB4AJSU.$$$"},
      {"C:\\WORK\\BOOKS.TXT", "C:\\WORK\\BOOTCDGI.$$$"},
      {"C:\\SUB.DIR\\LIB", "C:\\SUB.DIR\\LIBEKJDD.$$$"},
      {"C:\\X\\LIB.$$$", "C:\\X\\LIB1B7GT.$$$"},
      // A library named as its own temporary would be.
      {"C:\\X\\LIBFJC9Q.$$$", "C:\\X\\LIBFJC9Q.~$$"},
      {"C:\\LONGLIBRARYNAME.TFL", "C:\\LONJ4CEP.$$$"},
      {"C:\\A.B.C", "C:\\AQ4GEG.$$$"},
      {"C:\\MY LIB.TFL", "C:\\MYL18057.$$$"},
      {"C:\\$$$.TFL", "C:\\0JMJ1.$$$"},
      {"C:\\CON.TFL", ""},
      {"C:/NUL", ""},
      {"C:\\.TFL", ""},
      {"C:\\*.TFL", ""},
      {"C:\\A?B.TFL", ""},
      {"C:\\A|B.TFL", ""},
      {"C:\\A\x1b[2J.TFL", ""},
  };
  for (const auto& [lib, temp] : cases) {
    SCOPED_TRACE(lib);
    const Str255 got = TempNameFor(Str255::From(lib));
    EXPECT_EQ(std::string(got.Chars(), got.Length()), temp);
    if (*temp == '\0') continue;
    const std::string name = std::string(temp).substr(std::string(temp).rfind('\\') + 1);
    EXPECT_TRUE(IsPlainDosName(Str255::From(name.c_str())));
  }
}

}  // namespace
