/*
 * Runs the whole program in this process on a fake drive over a host folder and reports the first
 * broken promise as text. Both entry points clear the folder, write the library, take a snapshot
 * and hand over to one shared check. That check extracts, compares the folder with the snapshot,
 * then compares the extracted files with an independent reading of the library bytes. The round
 * trip sends the extracted files through packing and a second extraction. What passes from one run
 * to the next is the content of the folder.
 */
#include "support/checked_run.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "doubles/fake_platform.h"
#include "platform/pc/cp437.h"
#include "support/host_files.h"
#include "support/library_image.h"
#include "support/run_morvane.h"
#include "support/short_text.h"
#include "util/dos_rules.h"

namespace support {

namespace {

namespace fs = std::filesystem;

// Deletes what is in the folder but keeps the folder itself, which the fake drive needs as its
// root. An error ends the loop quietly.
void Empty(const std::string& root) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec)) {
    fs::remove_all(it->path(), ec);
  }
}

struct Run {
  int exit_code = -1;
  int open_handles = 0;
  std::string screen;
};

Run RunProgram(const std::string& root, const std::vector<std::string>& args,
               const std::string& keys) {
  // The arguments go behind whatever the fake already holds, and the keys are queued before the
  // start because the run does not return until the program has ended.
  doubles::FakePlatform fake({{'C', root, {}}});
  fake.args.insert(fake.args.end(), args.begin(), args.end());
  fake.Type(keys);
  Run r;
  r.exit_code = RunMorvane(&fake);
  r.open_handles = fake.View().OpenHandleCount();
  for (const std::string& row : fake.Transcript()) r.screen += row + "\n";
  r.screen += fake.stdout_text;
  return r;
}

// The regular files of a folder by DOS name in upper case (the host view
// matches names case-insensitively, so two of them never share a DOS name).
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
    std::string dos;
    pc::HostNameToDos(it->path().filename().string(), &dos);
    files[Upper(dos)] = it->is_regular_file(ec) ? ReadFile(it->path().string()) : "<not a file>";
  }
  return files;
}

std::string Describe(const Run& r) {
  return "exit " + std::to_string(r.exit_code) + "\n" + r.screen;
}

// Checks one extraction of C:\LIB.TFL (holding `library`) into C:\<out>.
std::string CheckExtractionRun(const std::string& root, const std::string& lib_name,
                               const std::string& library, const std::string& out,
                               const Tree& before, Run* r) {
  *r = RunProgram(root, {lib_name, out, "-x"}, "");
  if (!IsExitCodeOfARun(r->exit_code)) return "not a system exit code: " + Describe(*r);
  if (r->open_handles != 0) return "a handle was left open: " + Describe(*r);
  if (ReadFile(root + "/" + lib_name) != library) return "the library was changed: " + Describe(*r);
  for (const std::string& c : Changed(before, Snapshot(root))) {
    // Each change starts with a one-character mark, so the comparison begins at 1. For the target
    // "OUT", "+OUT/A.TXT" passes on the four characters "OUT/", while "+OUT2/A.TXT" fails on the
    // slash.
    if (c.compare(1, out.size() + 1, out + "/") != 0) {
      return "written outside the target: " + c + "\n" + Describe(*r);
    }
  }
  // A refusal with a system exit code is a valid outcome for an arbitrary library, so the members
  // are compared only after success. The checks above hold either way.
  if (r->exit_code != 0) return "";
  LibraryView view;
  if (!ReadLibraryImage(library, &view)) return "a library too short for its index extracted";
  std::map<std::string, std::string> want;
  // Assignment lets a later entry replace an earlier one of the same name.
  for (const Member& m : view.members) want[Upper(m.name)] = m.data;
  if (Files(root + "/" + out) != want) {
    return "the files extracted are not the members: " + Describe(*r);
  }
  return "";
}

}  // namespace

ScratchResult CheckedExtraction(const std::string& root, const std::string& library) {
  Empty(root);
  WriteFile(root + "/LIB.TFL", library);
  const Tree before = Snapshot(root);
  Run r;
  ScratchResult result;
  result.fault = CheckExtractionRun(root, "LIB.TFL", library, "OUT", before, &r);
  result.exit_code = r.exit_code;
  Empty(root);
  return result;
}

ScratchResult CheckedRoundTrip(const std::string& root, const std::string& library) {
  ScratchResult result;
  Empty(root);
  WriteFile(root + "/LIB.TFL", library);
  Run r;
  // The snapshot is taken after the library is written, so the library itself does not count as a
  // change.
  result.fault = CheckExtractionRun(root, "LIB.TFL", library, "OUT", Snapshot(root), &r);
  result.exit_code = r.exit_code;
  const std::map<std::string, std::string> first = Files(root + "/OUT");
  if (result.fault.empty() && r.exit_code == 0 && !first.empty()) {
    // No old library: creation prompts for a header, and the keys answer.
    const Run pack = RunProgram(root, {"LIB2.TFL", "OUT"}, "Round trip\rFuzzer\r");
    if (pack.exit_code != 0) {
      result.fault = "what extracted cannot be packed again: " + Describe(pack);
    } else if (pack.open_handles != 0) {
      result.fault = "packing left a handle open";
    } else {
      const std::string packed = ReadFile(root + "/LIB2.TFL");
      // This snapshot already holds OUT and LIB2.TFL, so only OUT2 may differ. The call overwrites
      // `r`, but the reported exit code was saved above and stays that of the first extraction.
      result.fault = CheckExtractionRun(root, "LIB2.TFL", packed, "OUT2", Snapshot(root), &r);
      if (result.fault.empty() && r.exit_code != 0) {
        result.fault = "the packed library does not extract: " + Describe(r);
      }
      if (result.fault.empty() && Files(root + "/OUT2") != first) {
        result.fault = "the round trip changed the files";
      }
    }
  }
  Empty(root);
  return result;
}

}  // namespace support
