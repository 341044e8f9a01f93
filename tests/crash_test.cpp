// The real program killed (SIGKILL) at many points of a creation of 255
// files over an existing library: whatever the moment, the library on disk
// is whole, the old one or the new one, never a mix; and the next run that
// completes leaves no stray temporary behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/morvane-crash_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    std::filesystem::create_directory(dir_ + "/TEXTS");
    for (int i = 0; i < 254; ++i) AddText(i);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void AddText(int i) {
    char name[16];
    snprintf(name, sizeof name, "T%03d.TXT", i);
    std::string text;
    for (int k = 0; text.size() < 4000 + static_cast<size_t>(i) * 37; ++k) {
      text += "Line " + std::to_string(k) + " of text file " + std::to_string(i) + ".\r\n";
    }
    WriteAll(dir_ + "/TEXTS/" + name, text);
  }

  support::Result Create(const std::string& keys = "") {
    support::RunOptions options;
    options.args = {"LIB", "TEXTS"};
    options.cwd = dir_;
    options.stdin_bytes = keys;
    options.timeout_seconds = 60;
    return support::RunProgram(options);
  }

  // Starts the program, kills it after `delay`, and tells whether it was
  // still running then.
  bool KillAfter(std::chrono::microseconds delay) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::string program = MORVANE_BINARY, lib = "LIB", texts = "TEXTS";
    char* argv[] = {program.data(), lib.data(), texts.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "posix_spawn failed: " << rc;
      return false;
    }
    const timespec ts{static_cast<time_t>(delay.count() / 1000000),
                      static_cast<long>(delay.count() % 1000000) * 1000};
    nanosleep(&ts, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "a run that was not killed failed";
    }
    return WIFSIGNALED(status);
  }

  std::string dir_;
};

TEST_F(CrashTest, KilledAnywhereTheLibraryIsWholeAndTheNextRunLeavesNoTemporary) {
  // The old library: 254 files, its header typed once.
  const support::Result first = Create("Crash test\nTester\n");
  ASSERT_EQ(first.exit_code, 0) << first.out;
  const std::string lib = dir_ + "/LIB.TFL";
  const std::string old_library = ReadAll(lib);
  ASSERT_GT(old_library.size(), 1000000u);

  // The new one holds a 255th file; its header is the old one, reused.
  AddText(254);
  auto t0 = Clock::now();
  ASSERT_EQ(Create().exit_code, 0);
  const auto full_run = Clock::now() - t0;
  const std::string new_library = ReadAll(lib);
  ASSERT_NE(new_library, old_library);
  t0 = Clock::now();
  support::RunProgram(support::RunOptions{});  // the usage screen: start-up alone
  const auto start_up = Clock::now() - t0;
  WriteAll(lib, old_library);

  // Kill points spread from the end of start-up to past the end of a whole
  // run, bounded in number and in time so that a slow machine stays quick.
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const auto from = duration_cast<microseconds>(start_up) * 8 / 10;
  const auto to = duration_cast<microseconds>(full_run) * 11 / 10;
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<long long> pick(from.count(),
                                                std::max(to, from + microseconds(1)).count());
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const std::string temporary = dir_ + "/LIB.$$$";
  int tries = 0, killed = 0, strays = 0, completed = 0;
  for (; tries < 200 && Clock::now() < deadline; ++tries) {
    const bool stray_before = std::filesystem::exists(temporary);
    const bool was_killed = KillAfter(microseconds(pick(rng)));
    const std::string now = ReadAll(lib);
    if (now == new_library) {
      ++completed;
      WriteAll(lib, old_library);
    } else {
      ASSERT_EQ(now.size(), old_library.size()) << "try " << tries << ": the library is not whole";
      ASSERT_TRUE(now == old_library) << "try " << tries << ": the library is not whole";
    }
    killed += was_killed ? 1 : 0;
    strays += !stray_before && std::filesystem::exists(temporary) ? 1 : 0;
    const std::vector<std::string> entries = Entries(dir_);
    for (const std::string& e : entries) {
      EXPECT_TRUE(e == "LIB.TFL" || e == "TEXTS" || e == "LIB.$$$") << "stray file " << e;
    }
  }
  printf(
      "crash test: %d kill points tried over %lld..%lld us, %d killed mid-run, %d after the new "
      "library was in place, %d left a stray temporary; the library was whole every time\n",
      tries, static_cast<long long>(from.count()), static_cast<long long>(to.count()), killed,
      completed, strays);
  EXPECT_GT(killed, tries / 2) << "most kills must land inside the run";

  // Make sure a stray temporary is there for the last run to deal with.
  for (int i = 0; i < 50 && !std::filesystem::exists(temporary); ++i) {
    KillAfter((from + to) / 2);
  }
  WriteAll(lib, old_library);
  EXPECT_TRUE(std::filesystem::exists(temporary)) << "no kill left a temporary";
  const support::Result last = Create();
  ASSERT_EQ(last.exit_code, 0) << last.out;
  EXPECT_EQ(ReadAll(lib), new_library);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"LIB.TFL", "TEXTS"}))
      << "a stray temporary outlived a successful run";
}

}  // namespace
