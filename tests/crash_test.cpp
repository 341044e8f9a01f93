// The real program killed (SIGKILL) at many points of a creation of 255
// files over an existing library: whatever the moment, the library on disk
// is whole, the old one or the new one, never a mix; and the next run that
// completes leaves no stray temporary behind.
//
// The kill points are system calls, not delays: strace kills the program on
// entering the Nth call of one kind, so every point is the same on a loaded
// machine as on an idle one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calls that move the program from one state on disk to the next: the
// temporary's writes, the member loop's opens and reads, the flushes, the
// rename over the library, and any delete.
constexpr char kTracedCalls[] =
    "write,pwrite64,writev,pwritev,lseek,read,pread64,open,openat,close,fsync,fdatasync,"
    "ftruncate,rename,renameat,renameat2,unlink,unlinkat";
// Kill points per call kind at most; kinds with fewer calls are killed at each.
constexpr int kPointsPerCall = 40;
constexpr auto kTimeBudget = std::chrono::seconds(60);

using support::ReadFile;
using support::WriteFile;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// How often each system call appears in an strace log ("PID name(...").
std::map<std::string, int> CountCalls(const std::string& log) {
  std::map<std::string, int> counts;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    size_t i = line.find_first_not_of("0123456789");
    if (i == std::string::npos) continue;
    i = line.find_first_not_of(' ', i);
    if (i == std::string::npos) continue;
    const size_t open = line.find('(', i);
    if (open == std::string::npos || open == i) continue;
    const std::string name = line.substr(i, open - i);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos) {
      ++counts[name];
    }
  }
  return counts;
}

// Call numbers 1..count: all when there are few, else `most` evenly spaced
// ones plus the first and last three. The first and last three come first,
// the rest coarse to fine (each prefix spreads over the whole run), so a
// sweep cut short by the time budget still covers the run and its end.
std::vector<int> Sample(int count, int most) {
  std::set<int> picked;
  if (count <= most) {
    for (int n = 1; n <= count; ++n) picked.insert(n);
  } else {
    const int gaps = most - 5;
    for (int i = 0; i <= gaps; ++i) {
      const long long step = static_cast<long long>(i) * (count - 1);
      picked.insert(1 + static_cast<int>((step + gaps / 2) / gaps));
    }
    for (int n : {2, 3, count - 2, count - 1}) picked.insert(n);
  }
  const std::vector<int> sorted(picked.begin(), picked.end());
  int bits = 0;
  while ((size_t{1} << bits) < sorted.size()) ++bits;
  std::vector<int> ordered;
  for (size_t k = 0; k < (size_t{1} << bits); ++k) {
    size_t reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((k >> b) & 1) << (bits - 1 - b);
    if (reversed < sorted.size()) ordered.push_back(sorted[reversed]);
  }
  std::stable_partition(ordered.begin(), ordered.end(),
                        [count](int n) { return n <= 3 || n > count - 3; });
  return ordered;
}

struct KillPoint {
  std::string call;
  int n = 0;
};

std::string Describe(const KillPoint& p) { return p.call + " #" + std::to_string(p.n); }

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    log_ = dir_ + ".strace";
    std::filesystem::create_directory(dir_ + "/TEXTS");
    for (int i = 0; i < 254; ++i) AddText(i);
  }
  // The log lies beside the folder, not in it.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(log_, ec);
  }

  void AddText(int i) {
    char name[16];
    snprintf(name, sizeof name, "T%03d.TXT", i);
    std::string text;
    for (int k = 0; text.size() < 4000 + static_cast<size_t>(i) * 37; ++k) {
      text += "Line " + std::to_string(k) + " of text file " + std::to_string(i) + ".\r\n";
    }
    WriteFile(dir_ + "/TEXTS/" + name, text);
  }

  // A creation of LIB from TEXTS, run directly or under strace with
  // `strace_args` before the program.
  support::Result Create(const std::string& keys = "",
                         const std::vector<std::string>& strace_args = {}) {
    support::RunOptions options;
    if (!strace_args.empty()) {
      options.program = strace_;
      options.args = strace_args;
      options.args.push_back(MORVANE_BINARY);
    }
    options.args.push_back("LIB");
    options.args.push_back("TEXTS");
    options.cwd = dir_;
    if (!keys.empty()) options.stdin_bytes = keys;
    options.timeout_seconds = 60;
    return support::RunProgram(options);
  }

  support::Result CreateKilledAt(const KillPoint& p) {
    return Create("", {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + p.call, "-e",
                       "inject=" + p.call + ":signal=SIGKILL:when=" + std::to_string(p.n)});
  }

  const support::Scratch scratch_{"/tmp/morvane-crash_"};
  const std::string dir_ = scratch_.path();
  std::string log_, strace_;
};

TEST_F(CrashTest, KilledAtEveryKindOfCallTheLibraryIsWholeAndTheNextRunLeavesNoTemporary) {
  std::string why;
  strace_ = support::UsableStrace(&why);
  if (strace_.empty()) GTEST_SKIP() << why;

  // The old library: 254 files, its header typed once.
  const support::Result first = Create("Crash test\nTester\n");
  ASSERT_EQ(first.exit_code, 0) << first.out;
  const std::string lib = dir_ + "/LIB.TFL";
  const std::string temporary = dir_ + "/" + support::TemporaryOf("LIB.TFL");
  const std::string old_library = ReadFile(lib);
  ASSERT_GT(old_library.size(), 1000000u);

  // The new one holds a 255th file; its header is the old one, reused. This
  // run, traced, counts the calls to kill at.
  AddText(254);
  const support::Result counted = Create("", {"-f", "-qq", "-o", log_, "-e", kTracedCalls});
  ASSERT_EQ(counted.exit_code, 0) << counted.out << counted.err;
  const std::string new_library = ReadFile(lib);
  ASSERT_NE(new_library, old_library);
  const std::map<std::string, int> counts = CountCalls(ReadFile(log_));
  ASSERT_GT(counts.count("rename") + counts.count("renameat") + counts.count("renameat2"), 0u)
      << "the new library is not put in place by a rename";

  // Calls with few invocations (flushes, rename) first, all of them; then the
  // samples of the rest, taken in turn so that each prefix covers every kind.
  std::vector<KillPoint> points;
  std::vector<std::vector<int>> samples;
  std::vector<std::string> sampled_calls;
  for (const auto& [call, count] : counts) {
    if (count <= 4) {
      for (int n = 1; n <= count; ++n) points.push_back({call, n});
    } else {
      sampled_calls.push_back(call);
      samples.push_back(Sample(count, kPointsPerCall));
    }
  }
  for (size_t round = 0;; ++round) {
    bool any = false;
    for (size_t c = 0; c < samples.size(); ++c) {
      if (round < samples[c].size()) {
        points.push_back({sampled_calls[c], samples[c][round]});
        any = true;
      }
    }
    if (!any) break;
  }

  WriteFile(lib, old_library);
  const auto start = Clock::now();
  std::map<std::string, int> tried;
  int old_left = 0, new_left = 0, ran_through = 0, strays = 0;
  KillPoint leaves_temporary;
  size_t done = 0;
  for (; done < points.size() && Clock::now() - start < kTimeBudget; ++done) {
    const KillPoint& p = points[done];
    ++tried[p.call];
    const support::Result r = CreateKilledAt(p);
    ASSERT_FALSE(r.timed_out) << Describe(p);
    ASSERT_TRUE(r.exit_code == 128 + SIGKILL || r.exit_code == 0)
        << Describe(p) << ": exit code " << r.exit_code << "\n"
        << r.out << r.err;
    const std::string now = ReadFile(lib);
    ASSERT_TRUE(now == old_library || now == new_library)
        << Describe(p) << ": the library is not whole (" << now.size() << " bytes)";
    for (const std::string& e : Entries(dir_)) {
      // A killed run may leave its side folder, with its temporary or empty.
      EXPECT_TRUE(e == "LIB.TFL" || e == "TEXTS" || e == side_names::kTemporaryFolder)
          << Describe(p) << ": stray file " << e;
    }
    const bool stray = std::filesystem::exists(temporary);
    if (r.exit_code == 0) {
      ++ran_through;
      EXPECT_EQ(now, new_library) << Describe(p) << ": a completed run";
      EXPECT_FALSE(stray) << Describe(p) << ": a completed run left its temporary";
    } else {
      (now == old_library ? old_left : new_left) += 1;
    }
    if (stray) {
      ++strays;
      leaves_temporary = p;
    }
    // Each kill point starts from the same state, so its number means the
    // same place in the run as in the counted one.
    std::filesystem::remove(temporary);
    WriteFile(lib, old_library);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::string per_call;
  for (const auto& [call, n] : tried) {
    per_call += (per_call.empty() ? "" : ", ") + call + " " + std::to_string(n);
  }
  printf(
      "crash test: %zu kill points (%s) in %.0f s: %d left the old library, %d the new one, "
      "%d ran to the end; %d left a stray temporary; the library was whole every time\n",
      done, per_call.c_str(), seconds, old_left, new_left, ran_through, strays);
  if (done < points.size()) {
    printf("crash test: stopped after the %lld s time budget, %zu of %zu kill points tried\n",
           static_cast<long long>(kTimeBudget.count()), done, points.size());
  }
  EXPECT_GT(old_left, 0) << "no kill came before the new library was in place";
  EXPECT_GT(new_left, 0) << "no kill came after the new library was in place";

  // The last run meets a temporary an earlier kill left behind.
  ASSERT_GT(strays, 0) << "no kill left a temporary";
  const support::Result again = CreateKilledAt(leaves_temporary);
  ASSERT_EQ(again.exit_code, 128 + SIGKILL) << Describe(leaves_temporary);
  ASSERT_TRUE(std::filesystem::exists(temporary)) << Describe(leaves_temporary);
  EXPECT_EQ(ReadFile(lib), old_library);
  const support::Result last = Create();
  ASSERT_EQ(last.exit_code, 0) << last.out;
  EXPECT_EQ(ReadFile(lib), new_library);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"LIB.TFL", "TEXTS"}))
      << "a stray temporary outlived a successful run";
}

}  // namespace
