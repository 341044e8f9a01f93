#include "dos/dosboxx_runner.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/host_files.h"
#include "support/scratch.h"
#include "support/utf8.h"

namespace dosboxx {
namespace {

namespace fs = std::filesystem;

// The batch's last line writes this; the driver waits for it.
const char kDone[] = "DXDONE.TXT";
// What stands in an empty folder while it is loaded (the emulator is given
// files, never folders), and is deleted before the batch's own lines: a DOS
// shell's MD would make the name in its own case, and the wasm build is
// known to crash when its shell runs many of them.
const char kKeep[] = "DXKEEP.$$$";

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string DosPath(const std::string& host_rel) {
  std::string dos = support::DosSpelling(host_rel);
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

}  // namespace

std::string Missing() {
  std::string missing;
  if (support::FindOnPath("node").empty()) missing += "node ";
  if (access(MORVANE_DOSBOXX_PACKAGE "/dist/wdosbox-x.wasm", R_OK) != 0) {
    missing += MORVANE_DOSBOXX_PACKAGE " ";
  }
  if (missing.empty()) return "";
  return "missing: " + missing +
         "(apt-get install nodejs npm; scripts/test.sh installs the package "
         "into " MORVANE_NPM_PREFIX ")";
}

Run RunBatch(const std::string& folder, const std::string& at,
             const std::vector<std::string>& lines, const std::string& out, int timeout_seconds) {
  const std::string c_at = "C:\\" + at;
  std::string bat = "@echo off\r\n";
  std::vector<std::string> empty;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory() && fs::is_empty(e.path())) {
      empty.push_back(fs::relative(e.path(), folder).string());
    }
  }
  for (const std::string& rel : empty) {
    support::WriteFile(folder + "/" + rel + "/" + kKeep, "");
    bat += "del " + c_at + "\\" + DosPath(rel) + "\\" + kKeep + "\r\n";
  }
  for (const std::string& l : lines) bat += l + "\r\n";
  bat += std::string("echo done>") + c_at + "\\" + kDone + "\r\n";
  support::WriteFile(folder + "/DXRUN.BAT", bat);

  std::string at_slash = at;
  for (char& c : at_slash) {
    if (c == '\\') c = '/';
  }
  Run r;
  r.log = out + ".log";
  support::RemoveTree(out);
  const auto start = std::chrono::steady_clock::now();
  // The driver keeps its own time; `timeout` ends it should node itself hang.
  const std::string command =
      "timeout -k 5 " + std::to_string(timeout_seconds + 30) + " node " +
      Quoted(MORVANE_DOSBOXX_DRIVER) + " " + Quoted(MORVANE_DOSBOXX_PACKAGE) + " " +
      Quoted(folder) + " " + Quoted(at_slash) + " " + Quoted(c_at + "\\DXRUN.BAT") + " " + kDone +
      " " + Quoted(out) + " " + std::to_string(timeout_seconds) + " >" + Quoted(r.log) + " 2>&1";
  const int status = system(command.c_str());
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace dosboxx
