// The pieces every column's run is made of: the scenario's folder made
// afresh, the paths DOS names it by, and the job files MVRUN and WINRUN read
// and the outcome they leave.
#include "dos/runs.h"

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

#include "support/host_files.h"
#include "support/scratch.h"
#include "support/utf8.h"
#include "util/dos_rules.h"

namespace conformance {

using support::MakeDirs;
using support::ReadFile;
using support::WriteFile;

std::string Join(const std::vector<std::string>& args, const std::string& sep) {
  std::string s;
  for (size_t i = 0; i < args.size(); ++i) s += (i ? sep : "") + args[i];
  return s;
}

// A path of the host's form relative to a scenario's folder, as DOS names it.
std::string DosPath(std::string rel) {
  for (char& c : rel) c = AsBackslash(c);
  return rel;
}

void Prepare(const Root& root, const Scenario& sc) {
  const std::string dir = root.path() + "/" + sc.name;
  support::RemoveTree(dir);
  MakeDirs(dir);
  if (sc.make) sc.make(dir);
}

std::string Where(const Root& root, const Scenario& sc) {
  return root.path() + "/" + sc.name + (sc.cwd.empty() ? "" : "/" + sc.cwd);
}

std::string ProgramDir(const Root& root, const Scenario& sc) {
  return root.path() + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
}

Outcome ReadDosOutcome(const std::string& job_base, const std::string& folder) {
  Outcome o;
  std::ifstream rc(job_base + ".RC");
  if (!(rc >> o.exit_code)) {
    o.problem = "no exit code from DOS (DOSBox stopped or timed out before this scenario ended)";
    return o;
  }
  if (access((job_base + ".DRY").c_str(), F_OK) == 0) {
    o.problem = "the DOS run waited for more keys than the scenario gives";
  }
  o.screen = ReadFile(job_base + ".SCR");
  std::ifstream columns(job_base + ".COL");
  if (!(columns >> o.columns)) o.columns = 0;
  o.files = support::Snapshot(folder);
  return o;
}

void WriteJob(const std::string& path, const std::string& program, const std::string& cwd,
              const std::string& tail, const std::string& keys, const std::string& options) {
  WriteFile(path,
            program + "\r\n" + cwd + "\r\n" + tail + "\r\n" + keys + "\r\n" + options + "\r\n");
}

}  // namespace conformance
