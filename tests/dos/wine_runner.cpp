// The Windows column: MORVANE.EXE under Wine, in a scratch prefix whose
// drive C: holds C:\TMP\MC... as the other columns see it; WINRUN.EXE runs
// every folder scenario in one console on a pseudo-terminal and reads the
// text page back from the console's cells.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/runs.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/utf8.h"
#include "util/dos_rules.h"

namespace conformance {

namespace fs = std::filesystem;
using support::MakeDirs;
using support::WriteFile;

// The pieces of the Windows runs, and the prefix they run in; none when a
// piece is missing (then the Windows comparison is skipped, or fails where
// it is required).
std::unique_ptr<support::WineSession> StartWine(const Root& root, Results* r) {
  const std::string build = MORVANE_WINDOWS_BUILD;
  std::string missing;
  for (const char* f : {"MORVANE.EXE", "WINRUN.EXE"}) {
    if (access((build + "/" + f).c_str(), R_OK) != 0) missing += build + "/" + f + " ";
  }
  if (support::WineSession::FindWine().empty()) missing += "wine64 ";
  if (!missing.empty()) {
    (getenv("MORVANE_REQUIRE_WINDOWS") != nullptr ? r->windows_failure : r->windows_skip) =
        "missing: " + missing +
        "(cmake --preset windows && cmake --build --preset windows; apt-get install wine64)";
    return nullptr;
  }
  return std::make_unique<support::WineSession>(root.path() + "/WINE");
}

// Each scenario's hex bytes for WINRUN: the keys as the Linux build reads
// them, and BRK where the break comes.
std::string WindowsKeys(const std::vector<Key>& keys) {
  std::string text;
  char buf[4];
  for (const char c : LinuxKeys(keys)) {
    snprintf(buf, sizeof buf, "%02X ", static_cast<uint8_t>(c));
    text += buf;
  }
  for (const Key& k : keys) {
    if (k.brk) return text + "BRK";
  }
  return text;
}

void RunWindows(Results* r, const std::vector<Scenario>& scenarios, const Root& root,
                support::WineSession* wine) {
  std::string problem;
  if (!wine->Ready(&problem)) {
    r->windows_failure = problem;
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // C:\TMP\MC... under Wine, as the root is to the other two.
  const std::string name = fs::path(root.path()).filename();
  const std::string here = wine->DriveC() + "/tmp/" + name;
  const std::string build = MORVANE_WINDOWS_BUILD;
  MakeDirs(here + "/JOBS");
  fs::copy_file(build + "/WINRUN.EXE", here + "/WINRUN.EXE");
  std::string list;
  for (const Scenario& sc : scenarios) {
    if (sc.disk != Disk::kFolder || sc.break_at_write != 0) continue;
    const std::string dir = here + "/" + sc.name;
    support::RemoveTree(dir);
    MakeDirs(dir);
    if (sc.make) sc.make(dir);
    const std::string program_dir = here + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
    MakeDirs(program_dir);
    fs::copy_file(build + "/MORVANE.EXE", program_dir + "/MORVANE.COM",
                  fs::copy_options::overwrite_existing);
    const std::string prog =
        root.dos() + (sc.program_dir.empty() ? "" : "\\" + sc.program_dir) + "\\MORVANE.COM";
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    // WINRUN reads the job in code page 437, as MVRUN does.
    WriteJob(here + "/JOBS/" + sc.name + ".JOB", support::DosSpelling(prog),
             support::DosSpelling(cwd), support::DosSpelling(" " + Join(sc.args, " ")),
             WindowsKeys(sc.keys), "");
    list += root.dos() + "\\JOBS\\" + sc.name + ".JOB\r\n";
  }
  WriteFile(here + "/JOBS/LIST.TXT", list);
  const int status =
      wine->RunOnTerminal({here + "/WINRUN.EXE", root.dos() + "\\JOBS\\LIST.TXT"}, here, 600);
  r->wine_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) r->windows_failure = "WINRUN.EXE ended with " + std::to_string(status);
  for (const Scenario& sc : scenarios) {
    if (sc.disk != Disk::kFolder || sc.break_at_write != 0) continue;
    Outcome o = ReadDosOutcome(here + "/JOBS/" + sc.name, here + "/" + sc.name);
    if (!o.problem.empty()) o.problem = "no exit code from the Windows run (WINRUN.EXE stopped)";
    r->windows_runs[sc.name] = o;
  }
}

}  // namespace conformance
