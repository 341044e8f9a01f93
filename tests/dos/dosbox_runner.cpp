// The DOS columns: MORVANE.COM in DOSBox 0.74 through MVRUN.COM, on the
// host's root mounted as C: and on FAT disk images made with mkfs.fat and
// filled with mtools, and on a Hercules machine; and the accented scenarios
// in DOSBox-X (dosboxx_runner.h).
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

#include "dos/dosboxx_runner.h"
#include "dos/runs.h"
#include "support/host_files.h"
#include "support/scratch.h"
#include "support/utf8.h"
#include "util/dos_rules.h"

namespace conformance {

namespace fs = std::filesystem;
using support::MakeDirs;
using support::ReadFile;
using support::WriteFile;

// --- Disk images: made with mkfs.fat and filled with mtools ------------------

// A shell command's exit code; its output (and errors) go to `output`.
int Shell(const std::string& command, std::string* output = nullptr) {
  const std::string log = "/tmp/mvconf." + std::to_string(getpid()) + ".log";
  const int status = system((command + " >'" + log + "' 2>&1").c_str());
  if (output != nullptr) *output = ReadFile(log);
  unlink(log.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveDiskTools() {
  for (const char* tool : {"mkfs.fat", "fsck.fat", "mcopy", "mmd", "mattrib", "mdir"}) {
    if (Shell(std::string("command -v ") + tool) != 0) return false;
  }
  return true;
}

std::string ImagePath(const Root& root, const Scenario& sc) {
  return root.path() + "/IMAGES/" + sc.name + ".IMG";
}

// The hard disk: 16 heads, 63 sectors a track, 8 cylinders (4,032 KB), one
// FAT16 partition over all of it with clusters of one sector.
constexpr int kHardCylinders = 8;

// The image's free bytes, as mdir counts them.
long FreeBytes(const std::string& image) {
  std::string out;
  Shell("mdir -i '" + image + "' ::", &out);
  const size_t at = out.rfind("bytes free");
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t i = out.rfind('\n', at) + 1; i < at; ++i) {
    if (isdigit(static_cast<unsigned char>(out[i]))) digits += out[i];
  }
  return digits.empty() ? -1 : std::stol(digits);
}

// A new image holding what `folder` holds, each directory's files copied
// in the reverse of their name order (so that DOS lists them in an order of
// its own), read-only where the host file is, with the disk's own files
// behind; `dos_only` gets those. Empty, or why it failed.
std::string MakeImage(const std::string& folder, const Scenario& sc, const std::string& image,
                      support::Tree* dos_only) {
  std::string out;
  const std::string format = sc.disk == Disk::kFloppy
                                 ? "mkfs.fat -C -F 12 -n MORVANE '" + image + "' 1440"
                                 : "mkfs.fat -C -F 16 --mbr=y -g 16/63 -s 1 -n MORVANE '" + image +
                                       "' " + std::to_string(16 * 63 * kHardCylinders / 2);
  if (Shell(format, &out) != 0) return format + ": " + out;
  const std::string to = " -i '" + image + "' ";
  std::vector<std::string> dirs = {""};
  for (size_t d = 0; d < dirs.size(); ++d) {
    std::vector<std::string> files;
    std::vector<std::string> subdirs;
    for (const auto& e : fs::directory_iterator(folder + "/" + dirs[d])) {
      const std::string rel = (dirs[d].empty() ? "" : dirs[d] + "/") + e.path().filename().string();
      (e.is_directory() ? subdirs : files).push_back(rel);
    }
    std::sort(files.rbegin(), files.rend());
    std::sort(subdirs.rbegin(), subdirs.rend());
    for (const std::string& sub : subdirs) {
      if (Shell("mmd" + to + "'::" + sub + "'", &out) != 0) return "mmd " + sub + ": " + out;
      dirs.push_back(sub);
    }
    if (files.empty()) continue;
    std::string copy = "mcopy" + to;
    for (const std::string& f : files) copy += "'" + folder + "/" + f + "' ";
    copy += "'::" + dirs[d] + "/'";
    if (Shell(copy, &out) != 0) return copy + ": " + out;
    for (const std::string& f : files) {
      struct stat st;
      if (stat((folder + "/" + f).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 &&
          Shell("mattrib" + to + "+r '::" + f + "'", &out) != 0) {
        return "mattrib " + f + ": " + out;
      }
    }
  }
  std::vector<DiskOnly> extra = sc.disk_only;
  if (sc.free_clusters != 0) {
    const long room = FreeBytes(image) - 512L * sc.free_clusters;
    if (room <= 0) return "no room for the filler";
    extra.push_back({"FILLER.BIN", std::string(static_cast<size_t>(room), 'f'), ""});
  }
  for (const DiskOnly& d : extra) {
    const std::string host = image + ".ADD";
    WriteFile(host, d.bytes);
    if (Shell("mcopy" + to + "'" + host + "' '::" + d.path + "'", &out) != 0) {
      return "mcopy " + d.path + ": " + out;
    }
    unlink(host.c_str());
    if (*d.attributes != '\0' &&
        Shell("mattrib" + to + d.attributes + " '::" + d.path + "'", &out) != 0) {
      return "mattrib " + d.path + ": " + out;
    }
    (*dos_only)[d.path] = d.bytes;
  }
  if (sc.free_clusters != 0 && FreeBytes(image) != 512L * sc.free_clusters) {
    return "the filler left " + std::to_string(FreeBytes(image)) + " bytes free";
  }
  return "";
}

// DOSBox's commands around a scenario's run: the image mounted as its
// drive, then given back.
std::string Mount(const std::string& image, const Scenario& sc) {
  const std::string letter(1, static_cast<char>(sc.Drive() | 0x20));
  return sc.disk == Disk::kFloppy ? "imgmount " + letter + " " + image + " -t floppy"
                                  : "imgmount " + letter + " " + image +
                                        " -t hdd -size 512,63,16," + std::to_string(kHardCylinders);
}
std::string Unmount(const Scenario& sc) {
  return "mount -u " + std::string(1, static_cast<char>(sc.Drive() | 0x20));
}

// The DOSBox configuration of one start: the host's root as C:, then a
// batch file (`batch`, the host path; `batch_dos`, DOS's) with the lines, as
// DOSBox's own autoexec holds only 4 KB.
void WriteDosboxConfig(const std::string& path, const std::string& machine,
                       const std::vector<std::string>& lines, const std::string& batch,
                       const std::string& batch_dos) {
  WriteFile(path,
            "[sdl]\noutput=surface\n"
            "[dosbox]\nmachine=" +
                machine +
                "\nmemsize=16\n"
                "[cpu]\ncore=normal\ncycles=max\n"
                "[mixer]\nnosound=true\n"
                "[speaker]\npcspeaker=false\n"
                "[autoexec]\nmount c /\nc:\ncall " +
                batch_dos + "\nexit\n");
  std::string bat = "@echo off\r\n";
  for (const std::string& l : lines) bat += l + "\r\n";
  WriteFile(batch, bat);
}

struct DosboxRun {
  int status = -1;
  double seconds = 0;
};

DosboxRun RunDosbox(const std::string& conf, int timeout_seconds) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                              std::to_string(timeout_seconds) + " dosbox -conf '" + conf +
                              "' -exit >'" + conf + ".log' 2>&1";
  DosboxRun r;
  r.status = system(command.c_str());
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

std::string FindDosbox() { return support::FindOnPath("dosbox"); }

// The DOSBox column: one start for every scenario DOSBox opens and the
// DOS-only cases, then one on a Hercules machine for those marked Mono().
// A disk image is checked with fsck.fat and read back after its run.
void RunDosboxColumn(Results* r, const std::vector<Scenario>& scenarios, const Root& root) {
  // One DOSBox start for all of them.
  std::vector<std::string> lines;
  for (const Scenario& sc : scenarios) {
    if (sc.accented) continue;
    const std::string prog =
        root.dos() + (sc.program_dir.empty() ? "" : "\\" + sc.program_dir) + "\\MORVANE.COM";
    const std::string cwd =
        sc.disk != Disk::kFolder
            ? std::string(1, sc.Drive()) + ":\\" + DosPath(sc.cwd)
            : root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(root.path() + "/JOBS/" + sc.name + ".JOB", prog, cwd, " " + Join(sc.args, " "),
             DosKeys(sc.keys), sc.dos_options);
    if (sc.disk != Disk::kFolder) lines.push_back(Mount(ImagePath(root, sc), sc));
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + sc.name + ".JOB");
    if (sc.disk != Disk::kFolder) lines.push_back(Unmount(sc));
  }
  for (const DosOnly& d : DosOnlyCases()) {
    const std::string dir = root.path() + "/" + d.name;
    MakeDirs(dir);
    if (d.make) d.make(dir);
    r->dos_only_before[d.name] = support::Snapshot(dir);
    WriteJob(root.path() + "/JOBS/" + d.name + ".JOB", root.dos() + "\\MORVANE.COM",
             root.dos() + "\\" + d.name, " " + d.tail, "", d.options);
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + d.name + ".JOB");
  }
  WriteDosboxConfig(root.path() + "/DOSBOX.CNF", "svga_s3", lines, root.path() + "/DOSBOX.BAT",
                    root.dos() + "\\DOSBOX.BAT");
  const DosboxRun run = RunDosbox(root.path() + "/DOSBOX.CNF", 120);
  r->dosbox_seconds = run.seconds;
  for (const Scenario& sc : scenarios) {
    if (sc.accented) continue;
    std::string folder = root.path() + "/" + sc.name;
    std::string fsck;
    if (sc.disk != Disk::kFolder) {
      // What the disk holds afterwards, and whether it is sound.
      const std::string image = ImagePath(root, sc);
      if (Shell("fsck.fat -n '" + image + "'", &fsck) == 0) fsck.clear();
      folder = root.path() + "/DISKS/" + sc.name;
      MakeDirs(folder);
      std::string out;
      if (Shell("mcopy -s -n -i '" + image + "' '::*' '" + folder + "/'", &out) != 0) {
        fsck += "mcopy: " + out;
      }
    }
    r->dos_runs[sc.name] = ReadDosOutcome(root.path() + "/JOBS/" + sc.name, folder);
    r->fsck[sc.name] = fsck;
  }
  for (const DosOnly& d : DosOnlyCases()) {
    r->dos_only[d.name] =
        ReadDosOutcome(root.path() + "/JOBS/" + d.name, root.path() + "/" + d.name);
  }

  // The monochrome machine: the same cells from the buffer at B000.
  lines.clear();
  for (const Scenario& sc : scenarios) {
    if (!sc.mono) continue;
    Prepare(root, sc);
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(root.path() + "/JOBS/MONO/" + sc.name + ".JOB", root.dos() + "\\MORVANE.COM", cwd,
             " " + Join(sc.args, " "), DosKeys(sc.keys), "");
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\MONO\\" + sc.name + ".JOB");
  }
  WriteDosboxConfig(root.path() + "/HERCULES.CNF", "hercules", lines, root.path() + "/HERCULES.BAT",
                    root.dos() + "\\HERCULES.BAT");
  const DosboxRun mono = RunDosbox(root.path() + "/HERCULES.CNF", 60);
  r->mono_seconds = mono.seconds;
  for (const Scenario& sc : scenarios) {
    if (!sc.mono) continue;
    r->mono_runs[sc.name] =
        ReadDosOutcome(root.path() + "/JOBS/MONO/" + sc.name, root.path() + "/" + sc.name);
  }
}

// The accented scenarios in one DOSBox-X start, laid out as in DOSBox: the
// folder loaded is C:\TMP\MC..., its files as the scratch root holds them.
void RunDosboxX(Results* r, const std::vector<Scenario>& scenarios, const Root& root) {
  const std::string missing = dosboxx::Missing();
  if (!missing.empty()) {
    (getenv("MORVANE_REQUIRE_DOS") != nullptr ? r->dosboxx_failure : r->dosboxx_skip) = missing;
    return;
  }
  const std::string dos_build = MORVANE_DOS_BUILD;
  const std::string here = root.path() + "/DOSBOXX";
  const std::string back = root.path() + "/DOSBOXX.OUT";
  MakeDirs(here + "/JOBS");
  fs::copy_file(dos_build + "/MVRUN.COM", here + "/MVRUN.COM");
  std::vector<std::string> lines;
  for (const Scenario& sc : scenarios) {
    if (!sc.accented) continue;
    MakeDirs(here + "/" + sc.name);
    if (sc.make) sc.make(here + "/" + sc.name);
    const std::string program_dir = here + (sc.program_dir.empty() ? "" : "/" + sc.program_dir);
    MakeDirs(program_dir);
    fs::copy_file(dos_build + "/MORVANE.COM", program_dir + "/MORVANE.COM",
                  fs::copy_options::overwrite_existing);
    const std::string prog = root.dos() +
                             (sc.program_dir.empty() ? "" : "\\" + DosPath(sc.program_dir)) +
                             "\\MORVANE.COM";
    const std::string cwd =
        root.dos() + "\\" + sc.name + (sc.cwd.empty() ? "" : "\\" + DosPath(sc.cwd));
    WriteJob(here + "/JOBS/" + sc.name + ".JOB", support::DosSpelling(prog),
             support::DosSpelling(cwd), support::DosSpelling(" " + Join(sc.args, " ")),
             DosKeys(sc.keys), sc.dos_options);
    lines.push_back(root.dos() + "\\MVRUN.COM " + root.dos() + "\\JOBS\\" + sc.name + ".JOB");
  }
  const dosboxx::Run run = dosboxx::RunBatch(here, root.dos().substr(3), lines, back, 120);
  r->dosboxx_seconds = run.seconds;
  if (run.status == 1 || run.status > 2) {
    r->dosboxx_failure = "DOSBox-X ended with " + std::to_string(run.status) + ": " +
                         ReadFile(run.log).substr(0, 2000);
  }
  for (const Scenario& sc : scenarios) {
    if (!sc.accented) continue;
    Outcome o = ReadDosOutcome(back + "/JOBS/" + sc.name, back + "/" + sc.name);
    if (!o.problem.empty()) o.problem += " (DOSBox-X's output: " + run.log + ")";
    r->dosboxx_runs[sc.name] = o;
  }
}

}  // namespace conformance
