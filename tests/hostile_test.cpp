// The real program in hostile surroundings: a directory of 10,000 files,
// paths deeper than the level table and longer than the 255 characters a
// path can hold, a full disk, and no free file handles. (Names with every
// byte value are in src/tool/hostile_names_test.cpp, in-process.) Whatever happens, it ends with a
// defined exit code, writes only where the user pointed it, and keeps the old library whole.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"
#include "support/short_text.h"
#include "util/dos_rules.h"

namespace {

namespace fs = std::filesystem;
using support::LibraryImage;
using support::Member;
using support::ReadFile;

using support::WriteFile;

using support::Upper;

using support::Show;

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  void TearDown() override {
    std::error_code ec;
    // The host view matches names case-insensitively; a lookup that fails
    // must never make an upper-case twin of the real path (/TMP/... beside
    // /tmp/...), which no one named.
    const std::string twin = Upper(dir_);
    if (fs::exists(twin)) {
      ADD_FAILURE() << "made a directory tree no one named: " << twin;
      fs::remove_all(twin, ec);
      fs::remove(fs::path(twin).parent_path(), ec);  // only if it is empty now
    }
  }

  support::Result Run(std::vector<std::string> args, const std::string& cwd = "",
                      const std::string& keys = "Desc\nAuthor\n") {
    support::RunOptions options;
    options.args = std::move(args);
    options.cwd = cwd.empty() ? dir_ : cwd;
    options.stdin_bytes = keys;
    options.timeout_seconds = 60;
    return support::RunProgram(options);
  }

  const support::Scratch scratch_{"/tmp/morvane-hostile_"};
  const std::string dir_ = scratch_.path();
};

// Ten thousand files are counted, and refused before anything is asked or
// written: a library holds 255, and none is left out without a word.
TEST_F(HostileTest, TenThousandFilesAreCountedAndRefusedQuickly) {
  fs::create_directory(dir_ + "/MANY");
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%05d.TXT", i);
    WriteFile(dir_ + "/MANY/" + name, std::to_string(i));
  }
  const support::Tree before = support::Snapshot(dir_);
  const auto t0 = std::chrono::steady_clock::now();
  const support::Result r = Run({"LIB", "MANY"});
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(r.exit_code, 255) << Show(r);
  EXPECT_LT(seconds, 15.0);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "More than 255 files in specified directory: 10000");
  EXPECT_EQ(support::Snapshot(dir_), before);
}

// A path from the working directory, `levels` directories deep.
std::string Nested(int levels, const std::string& sep = "/") {
  std::string p;
  for (int i = 0; i < levels; ++i) p += (i ? sep : "") + ("L" + std::to_string(i));
  return p;
}

TEST_F(HostileTest, DeeperThanTheLevelTable) {
  WriteFile(dir_ + "/LIB.TFL", LibraryImage("D", "A", {{"A.TXT", "alpha"}}));
  // Too deep to make: refused after making no more than the table holds,
  // and only along the path named.
  const support::Result deep = Run({"LIB", Nested(30, "\\"), "-x"});
  EXPECT_EQ(deep.exit_code, 255) << Show(deep);
  ASSERT_FALSE(deep.lines.empty());
  EXPECT_EQ(deep.lines.back(), "Invalid directory name.");
  for (const auto& [path, content] : support::Snapshot(dir_)) {
    EXPECT_TRUE(path == "LIB.TFL" ||
                Nested(30).compare(0, path.size() - 1, path, 0, path.size() - 1) == 0)
        << "made " << path;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/" + Nested(30))) << "made beyond the level table";

  // Deep directories that exist already work both ways.
  fs::create_directories(dir_ + "/" + Nested(40));
  const support::Result x = Run({"LIB", Nested(40), "-x"});
  ASSERT_EQ(x.exit_code, 0) << Show(x);
  EXPECT_EQ(ReadFile(dir_ + "/" + Nested(40) + "/A.TXT"), "alpha");
  const support::Result c = Run({"LIB2", Nested(40)});
  ASSERT_EQ(c.exit_code, 0) << Show(c);
  EXPECT_EQ(ReadFile(dir_ + "/LIB2.TFL"), LibraryImage("Desc", "Author", {{"A.TXT", "alpha"}}));
}

// Paths at and past 255 characters. A path cut to fit would name a file or
// directory the user never named: every run either does exactly what was
// asked or refuses, and writes nothing anywhere else.
class LongPathTest : public HostileTest {
 protected:
  // A relative directory path of exactly `length` characters below dir_,
  // made on the host.
  std::string DirOfLength(size_t length) {
    std::string p;
    while (p.size() < length) {
      const size_t left = length - p.size() - (p.empty() ? 0 : 1);
      const size_t part = left > 60 ? 50 : left;
      p += (p.empty() ? "" : "/") + std::string(part, 'D');
    }
    fs::create_directories(dir_ + "/" + p);
    return p;
  }

  void ExpectOnly(const support::Tree& before, const std::vector<std::string>& allowed,
                  const support::Result& r) {
    for (const std::string& c : support::Changed(before, support::Snapshot(dir_))) {
      bool ok = false;
      for (const std::string& a : allowed) ok = ok || c == a;
      EXPECT_TRUE(ok) << "wrote " << c << "\n" << Show(r);
    }
  }
};

TEST_F(LongPathTest, LibraryArgumentAroundTheLimit) {
  fs::create_directory(dir_ + "/IN");
  WriteFile(dir_ + "/IN/A.TXT", "alpha");
  for (size_t length = 248; length <= 262; ++length) {
    for (const char* ext : {"", ".LIB"}) {
      SCOPED_TRACE("library argument of " + std::to_string(length) + " characters" + ext);
      const std::string e = ext;
      const std::string parent = DirOfLength(length - 1 - 8 - e.size());
      const std::string lib = parent + "/LIBRARYX" + e;
      ASSERT_EQ(lib.size(), length);
      const std::string named = lib + (e.empty() ? ".TFL" : "");
      const support::Tree before = support::Snapshot(dir_);
      const support::Result r = Run({lib, "IN"});
      ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 255) << Show(r);
      if (r.exit_code == 0) {
        EXPECT_EQ(ReadFile(dir_ + "/" + named),
                  LibraryImage("Desc", "Author", {{"A.TXT", "alpha"}}));
      }
      ExpectOnly(
          before,
          r.exit_code == 0 ? std::vector<std::string>{"+" + named} : std::vector<std::string>{}, r);
      fs::remove(dir_ + "/" + named);
      if (HasFailure()) return;
    }
  }
}

TEST_F(LongPathTest, DirectoryArgumentAroundTheLimit) {
  WriteFile(dir_ + "/LIB.TFL", LibraryImage("D", "A", {{"A.TXT", "alpha"}}));
  for (size_t length = 248; length <= 262; ++length) {
    SCOPED_TRACE("directory argument of " + std::to_string(length) + " characters");
    // Extraction into a directory that does not exist yet: it is made whole
    // or not at all, never cut short.
    const std::string parent = DirOfLength(length - 9);
    const std::string target = parent + "/NEWDIR_X";
    ASSERT_EQ(target.size(), length - 0);
    const support::Tree before = support::Snapshot(dir_);
    const support::Result r = Run({"LIB", target, "-x"});
    ASSERT_TRUE(IsExitCodeOfARun(r.exit_code)) << Show(r);
    if (r.exit_code == 0) {
      EXPECT_EQ(ReadFile(dir_ + "/" + target + "/A.TXT"), "alpha");
      ExpectOnly(before, {"+" + target + "/", "+" + target + "/A.TXT"}, r);
    } else {
      ExpectOnly(before, {}, r);
    }
    fs::remove_all(dir_ + "/" + parent.substr(0, parent.find('/')));
    if (HasFailure()) return;
  }
}

// The directory's path with a member's name behind it is longer than a path
// can hold: a cut name would read or write another file.
TEST_F(LongPathTest, DirectoryAndMemberNameTooLongTogether) {
  // Named in full, so that the directory's own full path still fits.
  const std::string in = dir_ + "/" + DirOfLength(250 - dir_.size() - 1);
  ASSERT_EQ(in.size(), 250u);
  WriteFile(in + "/ABCDEFGH.TXT", "the member");
  // The path cut to 255 characters names this file, of the same size: it
  // must never be read in the member's place.
  WriteFile(in + "/ABCD", "a decoy!!!");
  const support::Tree before = support::Snapshot(dir_);
  const support::Result pack = Run({"LIB", in});
  EXPECT_EQ(pack.exit_code, 255) << Show(pack);
  ASSERT_FALSE(pack.lines.empty());
  EXPECT_EQ(pack.lines.back().rfind("Path longer than 255 characters for member ", 0), 0u)
      << Show(pack);
  ExpectOnly(before, {}, pack);

  const std::string out = DirOfLength(250).substr(0, 240) + "/OUT";
  WriteFile(dir_ + "/X.TFL", LibraryImage("D", "A", {{"ABCDEFGH.TXT", "member"}, {"B", "b"}}));
  const support::Tree before_x = support::Snapshot(dir_);
  const support::Result x = Run({"X.TFL", out, "-x"});
  ASSERT_TRUE(IsExitCodeOfARun(x.exit_code)) << Show(x);
  for (const std::string& c : support::Changed(before_x, support::Snapshot(dir_))) {
    EXPECT_TRUE(c == "+" + out + "/" || c == "+" + out + "/ABCDEFGH.TXT" || c == "+" + out + "/B")
        << "wrote " << c << "\n"
        << Show(x);
  }
}

// The working directory is so long that the library's full path does not
// fit: the library is still found where it is, and extraction never writes
// over it.
TEST_F(LongPathTest, WorkingDirectoryLongerThanAPath) {
  const std::string cwd = dir_ + "/" + DirOfLength(260);
  WriteFile(cwd + "/LIB.TFL",
            LibraryImage("D", "A", {{"A.TXT", "alpha"}, {"LIB.TFL", "overwrite"}}));
  const std::string library = ReadFile(cwd + "/LIB.TFL");
  const support::Tree before = support::Snapshot(dir_);
  const support::Result x = Run({"LIB", ".", "-x"}, cwd);
  ASSERT_TRUE(IsExitCodeOfARun(x.exit_code)) << Show(x);
  EXPECT_EQ(ReadFile(cwd + "/LIB.TFL"), library) << "the library being read was overwritten";
  const std::string rel = fs::relative(cwd, dir_).string();
  ExpectOnly(before, {"+" + rel + "/A.TXT"}, x);

  // Packing there: the library goes where it was named, or nowhere.
  fs::create_directory(cwd + "/IN");
  WriteFile(cwd + "/IN/B.TXT", "beta");
  const support::Tree before_c = support::Snapshot(dir_);
  const support::Result c = Run({"NEW", "IN"}, cwd);
  ASSERT_TRUE(IsExitCodeOfARun(c.exit_code)) << Show(c);
  if (c.exit_code == 0) {
    EXPECT_EQ(ReadFile(cwd + "/NEW.TFL"), LibraryImage("Desc", "Author", {{"B.TXT", "beta"}}));
  }
  ExpectOnly(before_c,
             c.exit_code == 0 ? std::vector<std::string>{"+" + rel + "/NEW.TFL"}
                              : std::vector<std::string>{},
             c);
}

// A size-limited file system where the host lets the test mount one.
class FullDiskTest : public HostileTest {
 protected:
  void SetUp() override {
    HostileTest::SetUp();
    disk_ = dir_ + "/DISK";
    fs::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k,nr_inodes=64") != 0) {
      GTEST_SKIP() << "cannot mount a small file system here: " << strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    HostileTest::TearDown();
  }

  std::string disk_;
  bool mounted_ = false;
};

std::string Text(size_t n, char c) { return std::string(n, c) + "\r\n"; }

TEST_F(FullDiskTest, CreationKeepsTheOldLibrary) {
  const std::string old = LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
  WriteFile(disk_ + "/LIB.TFL", old);
  fs::create_directory(dir_ + "/IN");
  for (char c = 'A'; c <= 'E'; ++c) WriteFile(dir_ + "/IN/" + c + ".TXT", Text(19000, c));
  const support::Result r = Run({"DISK/LIB", "IN"});
  EXPECT_EQ(r.exit_code, 101) << Show(r);
  ASSERT_GE(r.lines.size(), 3u);
  // The member whose bytes did not fit, at its own close's guard, with the
  // progress line naming that member; then the cause, the temporary that
  // was written, and the old library kept.
  const std::string& report = r.lines[r.lines.size() - 2];
  ASSERT_EQ(report.rfind("Runtime error 101 at 0305:000", 0), 0u) << Show(r);
  const char member = static_cast<char>('A' + (report[29] - '1'));
  EXPECT_EQ(r.lines[r.lines.size() - 3], std::string("Adding: IN\\") + member + ".TXT") << Show(r);
  EXPECT_EQ(r.lines.back(), "Cannot write " + support::DosFormOf(disk_) + "\\" +
                                support::TemporaryOf("LIB.TFL", '\\') +
                                ": disk full (the old library is kept)")
      << Show(r);
  EXPECT_EQ(ReadFile(disk_ + "/LIB.TFL"), old);
  const support::Tree left = support::Snapshot(disk_);
  EXPECT_EQ(left.size(), 1u) << "a temporary was left on the full disk";
}

// A disk with no byte left: the first write, of the header and index, meets
// it, and the run stops at that step, before any member.
TEST_F(FullDiskTest, NoRoomForTheIndexIsAShortWrite) {
  const std::string old = LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
  WriteFile(disk_ + "/LIB.TFL", old);
  {
    FILE* filler = fopen((disk_ + "/FILLER").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    fclose(filler);
  }
  fs::create_directory(dir_ + "/IN");
  for (char c = 'A'; c <= 'C'; ++c) WriteFile(dir_ + "/IN/" + c + ".TXT", Text(10, c));
  const support::Result r = Run({"DISK/LIB", "IN"});
  EXPECT_EQ(r.exit_code, 101) << Show(r);
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[r.lines.size() - 2], "Runtime error 101 at 0104:0000.") << Show(r);
  EXPECT_EQ(r.lines[r.lines.size() - 3], "Generating library header ...") << Show(r);
  EXPECT_EQ(ReadFile(disk_ + "/LIB.TFL"), old);
  EXPECT_EQ(support::Snapshot(disk_).size(), 2u) << "a temporary was left on the full disk";
}

TEST_F(FullDiskTest, ExtractionStopsWithCompleteMembersBefore) {
  std::vector<Member> members;
  for (char c = 'A'; c <= 'E'; ++c) members.push_back({std::string(1, c) + ".TXT", Text(19000, c)});
  const std::string lib = LibraryImage("Big", "Me", members);
  WriteFile(dir_ + "/LIB.TFL", lib);
  const support::Result r = Run({"LIB", "DISK/OUT", "-x"});
  EXPECT_EQ(r.exit_code, 101) << Show(r);
  EXPECT_EQ(ReadFile(dir_ + "/LIB.TFL"), lib);
  size_t whole = 0;
  bool cut = false;
  for (const Member& m : members) {
    const std::string path = disk_ + "/OUT/" + m.name;
    if (!fs::exists(path)) break;
    const std::string now = ReadFile(path);
    if (now == m.data && !cut) {
      ++whole;
      continue;
    }
    EXPECT_FALSE(cut) << "more than one member cut short";
    cut = true;
    EXPECT_EQ(m.data.compare(0, now.size(), now), 0) << m.name;
  }
  EXPECT_GE(whole, 1u);
  EXPECT_LT(whole, members.size());
}

// With only a few file handles the program cannot open what it needs; it
// must still end in a defined way and lose nothing.
TEST_F(HostileTest, NoFreeFileHandles) {
  fs::create_directory(dir_ + "/IN");
  WriteFile(dir_ + "/IN/A.TXT", "alpha");
  WriteFile(dir_ + "/IN/B.TXT", "beta");
  const std::string old = LibraryImage("Old", "Me", {{"OLD.TXT", "old"}});
  const std::string packed_library =
      LibraryImage("Old", "Me", {{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  // Below some limit the dynamic loader itself fails; start where the
  // program's own start-up (the usage screen) works.
  auto limited = [](int limit, const std::vector<std::string>& args) {
    support::RunOptions options;
    // The limit is set in the child, between fork and exec, by the shell.
    options.program = "/bin/sh";
    options.args = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                    MORVANE_BINARY};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.stdin_bytes = "";
    return options;
  };
  int lowest = 3;
  while (lowest < 64 && support::RunProgram(limited(lowest, {})).exit_code != 255) ++lowest;
  ASSERT_LT(lowest, 64);
  for (int limit = lowest; limit <= lowest + 6; ++limit) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(limit));
    WriteFile(dir_ + "/LIB.TFL", old);
    fs::remove_all(dir_ + "/OUT");
    const support::Tree before = support::Snapshot(dir_);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"LIB", "IN"}, std::vector<std::string>{"LIB", "OUT", "-x"}}) {
      support::RunOptions options = limited(limit, args);
      options.cwd = dir_;
      const support::Result r = support::RunProgram(options);
      ASSERT_TRUE(IsExitCodeOfARun(r.exit_code)) << Show(r);
      // A look or an open that failed for want of a handle is an I/O error
      // (4, or 103 for a member that could not be made), never a refusal
      // that misstates the folder ("No file(s) found", "Invalid directory
      // name.").
      if (r.exit_code != 0) {
        EXPECT_TRUE(r.exit_code == 4 || r.exit_code == 103) << Show(r);
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[r.lines.size() - 2].rfind("Runtime error ", 0), 0u) << Show(r);
        EXPECT_NE(support::LastLine(r).find(": too many open files ("), std::string::npos)
            << Show(r);
      }
      const bool packed = args.size() == 2 && r.exit_code == 0;
      EXPECT_EQ(ReadFile(dir_ + "/LIB.TFL"), packed ? packed_library : old) << Show(r);
      for (const std::string& c : support::Changed(before, support::Snapshot(dir_))) {
        EXPECT_TRUE(c.rfind("+OUT/", 0) == 0 || (packed && c == "~LIB.TFL"))
            << "wrote " << c << "\n"
            << Show(r);
      }
      WriteFile(dir_ + "/LIB.TFL", old);
    }
  }
}

}  // namespace
