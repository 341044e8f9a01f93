// What the conformance table's runners share: a run's outcome, the scratch
// root all columns lay out alike, the job files MVRUN and WINRUN read, and
// the results of every column. Each runner's own entry points follow,
// grouped by the file that defines them.
#ifndef MORVANE_TESTS_DOS_RUNS_H
#define MORVANE_TESTS_DOS_RUNS_H

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/scenarios.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/wine.h"

namespace conformance {

struct Outcome {
  int exit_code = -1;
  std::string screen;  // 4,000 bytes: character, attribute, cell by cell
  int columns = 80;    // of the video mode the DOS run left
  support::Tree files;
  std::string problem;  // why there is no outcome
};

std::string Join(const std::vector<std::string>& args, const std::string& sep);

// A scratch folder in /tmp with a name DOS shows as it is: eight characters,
// no twin that differs only in case.
class Root {
 public:
  Root() {
    if (getenv("MORVANE_KEEP_CONFORMANCE") != nullptr) scratch_.Keep();
  }
  const std::string& path() const { return scratch_.path(); }
  std::string dos() const {
    return "C:\\TMP\\" + std::filesystem::path(path()).filename().string();
  }

 private:
  support::Scratch scratch_{support::Scratch::DosName{}, "/tmp", "MC"};
};

std::string DosPath(std::string rel);
void Prepare(const Root& root, const Scenario& sc);
std::string Where(const Root& root, const Scenario& sc);
std::string ProgramDir(const Root& root, const Scenario& sc);

struct Results {
  std::string skip;  // why nothing ran
  std::string failure;
  std::map<std::string, Outcome> linux_runs;
  std::map<std::string, Outcome> dos_runs;
  std::map<std::string, Outcome> mono_runs;
  std::map<std::string, Outcome> dos_only;
  std::map<std::string, support::Tree> dos_only_before;
  // For the disk scenarios: the files only the image holds, and what
  // fsck.fat -n said of the image afterwards when it found a fault.
  std::map<std::string, support::Tree> disk_only;
  std::map<std::string, std::string> fsck;
  int scenarios = 0;
  double dosbox_seconds = 0;
  double mono_seconds = 0;
  // MORVANE.EXE under Wine.
  std::string windows_skip;
  std::string windows_failure;
  std::map<std::string, Outcome> windows_runs;
  double wine_seconds = 0;
  // The accented scenarios in DOSBox-X.
  std::string dosboxx_skip;
  std::string dosboxx_failure;
  std::map<std::string, Outcome> dosboxx_runs;
  double dosboxx_seconds = 0;
};

Outcome ReadDosOutcome(const std::string& job_base, const std::string& folder);
void WriteJob(const std::string& path, const std::string& program, const std::string& cwd,
              const std::string& tail, const std::string& keys, const std::string& options);

// --- linux_runner.cpp

Outcome RunLinux(const std::string& program, const Scenario& sc, const std::string& cwd,
                 const std::string& dump, const std::string& drive_root);

// --- dosbox_runner.cpp

bool HaveDiskTools();
std::string FindDosbox();
std::string ImagePath(const Root& root, const Scenario& sc);
std::string MakeImage(const std::string& folder, const Scenario& sc, const std::string& image,
                      support::Tree* dos_only);
void RunDosboxColumn(Results* r, const std::vector<Scenario>& scenarios, const Root& root);
void RunDosboxX(Results* r, const std::vector<Scenario>& scenarios, const Root& root);

// --- wine_runner.cpp

std::unique_ptr<support::WineSession> StartWine(const Root& root, Results* r);
void RunWindows(Results* r, const std::vector<Scenario>& scenarios, const Root& root,
                support::WineSession* wine);

}  // namespace conformance

#endif  // MORVANE_TESTS_DOS_RUNS_H
