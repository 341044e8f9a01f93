// What each member costs the host, counted by strace: safety against links
// costs a new member nothing. Extracting a member as a new file is one
// open (exclusive, refusing links), one lock (so that another run never
// takes it for its own leftover while it is written), one read, one write
// and one close; only a file already there costs more. A member packed is
// the open, read, write and close and the listing's one look at the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Counts = std::map<std::string, long>;

using support::ReadFile;
using support::WriteFile;

class SyscallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    strace_ = support::UsableStrace(&why);
    if (strace_.empty()) GTEST_SKIP() << why;
    ASSERT_FALSE(s_.path().empty());
    // 31 members and more: the index is one write or read of its own in
    // both runs, as it is for any library past 26 members.
    for (int n : {31, 81}) {
      const std::string dir = s_.Sub("T" + std::to_string(n));
      fs::create_directory(dir);
      for (int i = 0; i < n; ++i) {
        WriteFile(dir + "/F" + std::to_string(i) + ".TXT", std::string(1000 + i, 'x'));
      }
    }
  }

  // The calls of one run, by name.
  Counts Traced(const std::vector<std::string>& args) {
    const std::string log = s_.path() + ".strace";
    support::RunOptions o;
    o.program = strace_;
    o.args = {"-f", "-c", "-o", log, MORVANE_BINARY};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.cwd = s_.path();
    o.stdin_bytes = "Cost\nCounter\n";
    const support::Result r = support::RunProgram(o);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    Counts counts;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() < 5 || !isdigit(static_cast<unsigned char>(w[0][0])) || w.back() == "total") {
        continue;
      }
      counts[w.back()] = std::stol(w[3]);
    }
    fs::remove(log);
    return counts;
  }

  // The file calls 50 more members add, per member (reads can be fewer: a
  // member's bytes that came in with the header cost none; so the two runs
  // can differ by one, where those bytes end inside a member).
  static Counts PerMember(const Counts& one, const Counts& many) {
    static const char* const kFileCalls[] = {
        "openat",     "open",   "read",     "write",   "close",     "newfstatat",
        "fstat",      "lstat",  "stat",     "statx",   "ftruncate", "unlink",
        "unlinkat",   "rename", "renameat", "lseek",   "pread64",   "pwrite64",
        "getdents64", "flock",  "fsync",    "readlink"};
    Counts per;
    for (const char* name : kFileCalls) {
      const auto a = one.find(name);
      const auto b = many.find(name);
      long more = (b == many.end() ? 0 : b->second) - (a == one.end() ? 0 : a->second);
      if (more == 0) continue;
      if (std::string(name) == "read") {
        EXPECT_LE(more, 51) << "more than one read per member";
        per[name] = 1;
        continue;
      }
      if (std::string(name) == "write" || std::string(name) == "pwrite64") {
        // The longer index of a creation takes two more pieces of 512 bytes
        // in each of its two passes, in all; no member pays for them.
        EXPECT_LE(more % 50, 2) << name << ": " << more << " calls more for 50 members";
        more -= more % 50;
        if (more == 0) continue;
      }
      EXPECT_EQ(more % 50, 0) << name << ": " << more << " calls more for 50 members";
      per[name] = more / 50;
    }
    return per;
  }

  support::Scratch s_{"/tmp/morvane-syscalls_"};
  std::string strace_;
};

TEST_F(SyscallTest, EachMemberCostsOnlyWhatTheJobNeeds) {
  const Counts pack_one = Traced({"L31", "T31"});
  const Counts pack_many = Traced({"L81", "T81"});
  EXPECT_EQ(PerMember(pack_one, pack_many),
            (Counts{{"openat", 1}, {"read", 1}, {"write", 1}, {"close", 1}, {"newfstatat", 1}}));

  const Counts new_one = Traced({"L31", "O31", "-x"});
  const Counts new_many = Traced({"L81", "O81", "-x"});
  EXPECT_EQ(PerMember(new_one, new_many),
            (Counts{{"openat", 1}, {"flock", 1}, {"read", 1}, {"write", 1}, {"close", 1}}));

  // Over the files the runs above made, each member is written beside its
  // file and renamed over it: the old file looked at (is it the library?),
  // the side file made new and held as a temporary (locked, and checked to
  // be the file at its name), the old file looked at again and tried for
  // another run's lock right before the rename, and the held file checked
  // to be the one that took the name. Nothing is emptied in place.
  const Counts over_one = Traced({"L31", "O31", "-x"});
  const Counts over_many = Traced({"L81", "O81", "-x"});
  EXPECT_EQ(PerMember(over_one, over_many), (Counts{{"openat", 2},
                                                    {"newfstatat", 6},
                                                    {"flock", 2},
                                                    {"renameat", 1},
                                                    {"read", 1},
                                                    {"write", 1},
                                                    {"close", 2}}));
}

}  // namespace
