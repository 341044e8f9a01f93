// The Linux build and MORVANE.COM on the same scenarios, compared: every
// file the run leaves in its folder (the library's bytes among them), the
// exit code, and the whole 80x25 text page, character and attribute of each
// cell.
//
// Each scenario is a folder of files, a command line and the keys to type.
// The Linux program (the tests' build of it, tests/instrumented/main.cpp)
// runs in the folder on a pseudo-terminal (so that its standard output is
// the screen, as on DOS), the keys coming through a pipe; it leaves its text
// page in a file (MORVANE_SCREEN_DUMP). The folder is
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
//
// The scenarios with names DOSBox 0.74 cannot open (codes above 127) run in
// DOSBox-X instead (dosboxx_runner.h), under node, on a copy of their
// folders laid out as C:\TMP\MC... there too.
//
// The scenarios are in scenarios.h (scenarios.cpp, disk_scenarios.cpp,
// accented_scenarios.cpp); each column's runner in linux_runner.cpp,
// dosbox_runner.cpp (DOSBox, the Hercules machine, DOSBox-X) and
// wine_runner.cpp, with what they share in runs.h; the comparison in
// comparison.h. This file runs every column once and reports each scenario.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dos/comparison.h"
#include "dos/dosboxx_runner.h"
#include "dos/runs.h"
#include "dos/scenarios.h"
#include "support/host_files.h"

namespace conformance {
namespace {

namespace fs = std::filesystem;
using support::MakeDirs;

// --- The suite ------------------------------------------------------------

Results* g_results = nullptr;

void RunEverything(Results* r) {
  const std::string dos_build = MORVANE_DOS_BUILD;
  const bool required = getenv("MORVANE_REQUIRE_DOS") != nullptr;
  std::string missing;
  for (const char* f : {"MORVANE.COM", "MVRUN.COM"}) {
    if (access((dos_build + "/" + f).c_str(), R_OK) != 0) missing += dos_build + "/" + f + " ";
  }
  if (FindDosbox().empty()) missing += "dosbox ";
  if (!HaveDiskTools()) missing += "dosfstools mtools ";
  if (!missing.empty()) {
    (required ? r->failure : r->skip) =
        "missing: " + missing +
        "(cmake --preset dos && cmake --build --preset dos; apt-get install dosbox dosfstools "
        "mtools)";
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
  MakeDirs(root.path() + "/JOBS");
  MakeDirs(root.path() + "/JOBS/MONO");
  MakeDirs(root.path() + "/LINUX");
  MakeDirs(root.path() + "/IMAGES");
  MakeDirs(root.path() + "/DISKS");
  // The Linux binary first lies where MORVANE.COM will lie, under the same
  // name, so that both show the same path on the usage screen.
  const auto place_programs = [&](const std::string& from) {
    for (const Scenario& sc : scenarios) {
      const std::string to = ProgramDir(root, sc) + "/MORVANE.COM";
      MakeDirs(ProgramDir(root, sc));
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
                         root.path() + "/LINUX/" + sc.name + ".SCR", root.path() + "/" + sc.name);
    o.files = support::Snapshot(root.path() + "/" + sc.name);
    r->linux_runs[sc.name] = o;
    Prepare(root, sc);
    if (sc.disk != Disk::kFolder) {
      const std::string why =
          MakeImage(root.path() + "/" + sc.name, sc, ImagePath(root, sc), &r->disk_only[sc.name]);
      if (!why.empty()) {
        r->failure = sc.name + ": " + why;
        return;
      }
    }
  }
  place_programs(dos_build + "/MORVANE.COM");

  RunDosboxColumn(r, scenarios, root);
  RunDosboxX(r, scenarios, root);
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
          "Hercules machine; DOSBox-X %.1f s; Wine %.1f s\n",
          g_results->scenarios, g_results->dosbox_seconds, g_results->mono_seconds,
          g_results->dosboxx_seconds, g_results->wine_seconds);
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

TEST_P(Conformance, TheSameFilesExitCodeAndScreen) {
  const Scenario& sc = GetParam();
  const Results& r = Everything();
  if (sc.accented) {
    SCOPED_TRACE("in DOSBox-X");
    if (!r.dosboxx_skip.empty()) GTEST_SKIP() << r.dosboxx_skip;
    ASSERT_EQ(r.dosboxx_failure, "");
    // Its folders list their files in an order of their own.
    Compare(r.linux_runs.at(sc.name), r.dosboxx_runs.at(sc.name), true);
    EXPECT_EQ(r.dosboxx_runs.at(sc.name).columns, 80) << "the DOS run left a mode of another width";
    return;
  }
  if (sc.disk != Disk::kFolder) {
    SCOPED_TRACE(sc.disk == Disk::kFloppy ? "on a FAT12 floppy image" : "on a FAT16 disk image");
    EXPECT_EQ(r.fsck.at(sc.name), "") << "fsck.fat -n found faults";
    // The disk's own files are as they were, and have no counterpart.
    Outcome dos_run = r.dos_runs.at(sc.name);
    for (const auto& [path, bytes] : r.disk_only.at(sc.name)) {
      const auto it = dos_run.files.find(path);
      EXPECT_TRUE(it != dos_run.files.end() && it->second == bytes) << path << " changed";
      dos_run.files.erase(path);
    }
    Compare(r.linux_runs.at(sc.name), dos_run, true);
    EXPECT_EQ(dos_run.columns, 80) << "the DOS run left a mode of another width";
    return;
  }
  Compare(r.linux_runs.at(sc.name), r.dos_runs.at(sc.name));
  EXPECT_EQ(r.dos_runs.at(sc.name).columns, 80) << "the DOS run left a mode of another width";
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
  // A FAT disk image is DOS's own: DOSBox mounts one, Wine has none.
  if (sc.disk != Disk::kFolder) GTEST_SKIP() << "a FAT disk scenario";
  if (!sc.not_on_windows.empty()) GTEST_SKIP() << sc.not_on_windows;
  if (sc.break_at_write != 0) GTEST_SKIP() << "Wine has no way to break at a write";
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
}  // namespace conformance
