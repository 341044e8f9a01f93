#include "tool/driver.h"

#include "console/video_console.h"
#include "tool/create.h"
#include "tool/extract.h"
#include "tool/folders.h"
#include "tool/library_format.h"
#include "tool/list.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "tool/version.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/switches.h"

using platform::Sys;

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSitePreloadClose = 0x0502;
constexpr uint16_t kSiteExtractClose = 0x0503;
constexpr uint16_t kSiteListClose = 0x0504;
constexpr uint16_t kSiteDirLookup = 0x0505;
constexpr uint16_t kSiteFilesLookup = 0x0506;
constexpr uint16_t kSitePreloadOpen = 0x0507;
constexpr uint16_t kSiteLibraryOpen = 0x0508;
constexpr uint16_t kSiteMakePath = 0x0509;

const char* const kUsageLines[] = {
    "",
    "<libfile> is the TFL file you want to process",
    "<dirname> is the directory in which textfiles will be found or created in",
    "",
    "When creating a library, Morvane will attempt to load the description and",
    "author from the specified TFL file (if it exists)",
    "",
    "Also, you may specify one of the following commands:",
    "",
    " -x   Extraction command; Morvane will export the textfiles in the TFL file",
    "      to the specified directory",
    " -r   Rewrite header command; allows you to enter new description and author",
    "      information.  Morvane will not import original header information when",
    "      this command is specified [only used in TFL creation]",
};

void WriteBanner() {
  SetColor(8);
  WriteStr("-- ");
  SetColor(15);
  WriteLine(kProgramTitle);
  SetColor(8);
  WriteStr("-- ");
  SetColor(7);
  WriteLine("Textfile library creation & extraction utility");
  SetColor(8);
  WriteStr(Replicate(static_cast<char>(196), 80));
  SetColor(7);
}

// "Usage:  ", the program's own path, then `rest`.
void WriteUsageLine(const char* rest) {
  Str255 own;
  Sys().Arg(0, &own);
  WriteNamed("Usage:  ", own, rest);
}

void WriteUsage() {
  WriteLine("");
  WriteUsageLine(" <libfile> <dirname> [-x|r]");
  for (const char* text : kUsageLines) WriteLine(text);
}

// What the host's own options ask for; the DOS command line knows none.
// kNone also for "--list" with its library, which the listing's own test
// takes; kInvalid for any other first argument that begins with "--".
enum class HostRequest : uint8_t { kNone, kHelp, kVersion, kInvalid };

struct HostOption {
  const char* text;  // the first argument, exactly
  uint8_t args;      // how many arguments the request has in all
  HostRequest request;
};

constexpr HostOption kHostOptions[] = {
    {"--help", 1, HostRequest::kHelp},
    {"--version", 1, HostRequest::kVersion},
    {"--list", 2, HostRequest::kNone},
};

// On a host, "--" begins an option and never a library's name: "--version
// dir" would otherwise ask for a header and make --VERSION.TFL.
HostRequest HostRequestGiven() {
  if (!Sys().HostOptions()) return HostRequest::kNone;
  Str255 first;
  if (Sys().ArgCount() == 0 || !Sys().Arg(1, &first)) return HostRequest::kNone;
  for (const HostOption& option : kHostOptions) {
    if (Sys().ArgCount() == option.args && first.Equals(option.text)) return option.request;
  }
  if (first.Length() >= 2 && first.At(0) == '-' && first.At(1) == '-') return HostRequest::kInvalid;
  return HostRequest::kNone;
}

// Where "/" separates paths, it is shown and handled as the "\" it stands
// for, so that the directory appears in the same DOS form as the library.
void InDosForm(Str255* path) {
  if (!Sys().SlashSeparates()) return;
  for (uint8_t i = 0; i < path->Length(); ++i) path->Chars()[i] = AsBackslash(path->At(i));
}

// The listing is no part of the usage screen, which stays as it always was;
// help names it.
void WriteListingUsage() {
  WriteLine("");
  WriteLine("Or, to see what a TFL file holds and check it, without writing anything:");
  WriteLine("");
  WriteUsageLine(" --list <libfile>");
}

bool HasDot(const Str255& s) {
  for (uint8_t i = 0; i < s.Length(); ++i) {
    if (s.At(i) == '.') return true;
  }
  return false;
}

// An argument as DOS would take it: a dot at the end of a name goes ("NAME."
// is NAME, "DIR." is DIR). A blank, which no DOS command line can hand over,
// makes a name that no DOS program could name again: it is refused with
// `refusal`.
void TakeAsDos(Str255* arg, const char* refusal) {
  const uint8_t n = arg->Length();
  const char before = n >= 2 ? arg->At(static_cast<uint8_t>(n - 2)) : '.';
  if (arg->At(static_cast<uint8_t>(n - 1)) == '.' && before != '.' && before != ':' &&
      !IsSeparator(before, true)) {
    arg->SetLength(static_cast<uint8_t>(n - 1));
  }
  if (Sys().SlashSeparates()) {
    for (uint8_t i = 0; i < arg->Length(); ++i) {
      if (arg->At(i) == ' ') Refuse(refusal);
    }
  }
}

// Whether a folder on the way names a device, which an emulator's folder
// drive would make a folder of.
bool DeviceOnTheWay(const Str255& path) {
  Str255 part;
  part.Clear();
  for (uint8_t i = 0; i <= path.Length(); ++i) {
    const char c = i < path.Length() ? path.At(i) : '\\';
    if (c == ':' || IsSeparator(c, true)) {
      if (NamesDevice(part)) return true;
      part.Clear();
    } else {
      part.Append(c);
    }
  }
  return false;
}

// LibName and DirName from the first two arguments. A DOS command line can
// never hold an empty argument or a path past 255 characters; such text
// would name another place (an empty directory is the drive's root, a cut
// name another file), so it is refused before anything is touched.
// The library argument as a path: upper case, ".TFL" when it has no dot,
// then in full form. An argument that is empty, held only in part, or whose
// path would pass 255 characters names no file the user meant.
// LibName from argument `index`.
void TakeLibraryArg(uint8_t index) {
  Str255 name;
  if (!Sys().Arg(index, &name) || name.Empty()) Refuse("Invalid library filename.");
  // A name that ends in a separator or a drive's colon names a folder or a
  // drive ("\", "C:\", "C:"), no file: ".TFL" would make a nameless one.
  const char last = name.At(static_cast<uint8_t>(name.Length() - 1));
  if (IsSeparator(last, true) || last == ':') Refuse("Invalid library filename.");
  UpperChars(name.Chars(), name.Length());
  if (!HasDot(name)) {
    if (name.Length() + 4 > Str255::kMax) Refuse("Invalid library filename.");
    name.Append(".TFL");
  }
  TakeAsDos(&name, "Invalid library filename.");
  FullPathOf(name, &Program.LibName, kDoLook | kOfLib);
  const uint16_t err = TakeIoError();
  if (err == platform::kInvalidDrive) {
    Program.LibDriveMissing = true;
    Program.LibName = name;
    return;
  }
  if (err != platform::kOk) Refuse("Invalid library filename.");
}

void TakeArguments() {
  TakeLibraryArg(1);
  Str255& dir = Program.DirName;
  if (!Sys().Arg(2, &dir) || dir.Empty()) Refuse("Invalid directory name.");
  UpperChars(dir.Chars(), dir.Length());
  InDosForm(&dir);
  TakeAsDos(&Program.DirName, "Invalid directory name.");
  // A drive alone is that drive's current directory, as DOS reads C:NAME;
  // with a backslash behind it, it would be the drive's root.
  if (Program.DirName.Length() == 2 && Program.DirName.At(1) == ':') Program.DirName.Append('.');
  // The directory stays as typed; only its full form must fit. A drive
  // that does not exist, or a working directory that is gone, is left to
  // the mode's own check.
  Str255 full;
  FullPathOf(Program.DirName, &full, kDoLook | kOfDir);
  const uint16_t dir_err = TakeIoError();
  if (dir_err != platform::kOk && dir_err != platform::kInvalidDrive &&
      dir_err != platform::kFileNotFound) {
    Refuse("Invalid directory name.");
  }
}

// Reads the header of an existing library so that creation can reuse it;
// for creation, also checks the rest as the listing does, since creation
// replaces the file.
void PreloadHeader(bool check) {
  ClearHeader();
  FileOpen(&Program.LibFile, Program.LibName);
  if (GuardAnswer(kSitePreloadOpen) != 0) return;
  Program.OldExists = true;
  ReadHeader(&Program.LibFile);
  if (check) Program.NoLibrary = CheckLibrary(false) != 0;
  FileClose(&Program.LibFile);
  Guard(kSitePreloadClose);
}

// Opens LibFile on the library to read it, or refuses: it is missing, or
// no file to read.
void OpenLibrary() {
  if (Program.LibDriveMissing) Refuse("Specified library file does not exist.");
  FileOpen(&Program.LibFile, Program.LibName);
  if (GuardAnswer(kSiteLibraryOpen) != 0) Refuse("Specified library file does not exist.");
}

// Whether DirName is a directory; a look that failed stops the run with the
// I/O error report rather than calling it no directory.
bool DirectoryGiven() {
  const bool is_dir = IsDirectory(Program.DirName);
  GuardAnswer(kSiteDirLookup);
  return is_dir;
}

void RunExtraction() {
  if (DeviceOnTheWay(Program.DirName)) Refuse("Invalid directory name.");
  MakePath(Program.DirName, true);
  GuardAnswer(kSiteMakePath);
  if (!DirectoryGiven()) Refuse("Invalid directory name.");
  NormalizeDir(true, &Program.DirName);
  if (FullPathOf(Program.DirName, &Program.FullDir, kAnswerOnly)) {
    NormalizeDir(true, &Program.FullDir);
  } else {
    Program.FullDir.Clear();
  }
  OpenLibrary();
  const uint16_t damaged = ExtractLibrary();
  FileClose(&Program.LibFile);
  Guard(kSiteExtractClose);
  if (damaged != 0) Halt(kExitNotDone);
}

void RunCreation() {
  if (!DirectoryGiven()) Refuse("Specified path is not a directory.");
  NormalizeDir(true, &Program.DirName);
  Str255 mask = Program.DirName;
  mask.Append("*.*");
  if (!HoldsFiles(mask)) {
    GuardAnswer(kSiteFilesLookup);
    Refuse("No file(s) found in specified directory.");
  }
  if (Program.LibDriveMissing) Refuse("Invalid library filename.");
  BeginNewLibrary();
  // A finished library is closed and in place before its success line; only
  // a run that packed nothing still has the temporary open here.
  CreateLibrary();
  FinishNewLibrary();
}

// "--list LIB.TFL", exactly two arguments. Decided before the commands are
// looked up, so a library named with "-x" in it is listed, never unpacked.
// DOS users type commands in any case; elsewhere the word is exact.
bool ListAsked() {
  if (Sys().ArgCount() != 2) return false;
  Str255 first;
  Sys().Arg(1, &first);
  return Sys().HostOptions() ? first.Equals("--list")
                             : SameText(first.Chars(), first.Length(), "--list", 6);
}

bool ExtractionAsked() { return SwitchGiven("-x", 2) || SwitchGiven("/x", 2); }

// The first argument after the first two that is no command, or 0. Near
// misses ("-xv", "--extract", "/q", "-") would fall through to creation, the
// one mode that replaces a file. A plain word is a member's name in
// extraction (even behind a name that holds EXEC or DISP) and no command in
// creation; behind an argument that holds EXEC or DISP, anything else is
// that option's value and left alone.
uint8_t UnknownCommand() {
  const bool extracting = ExtractionAsked();
  for (uint16_t i = 3; i <= Sys().ArgCount(); ++i) {
    const Str255 arg = UpperArg(static_cast<uint8_t>(i));
    if ((extracting && !LooksLikeCommand(arg)) || IsCommandWord(arg) ||
        FollowsExecOrDisp(static_cast<uint8_t>(i))) {
      continue;
    }
    return static_cast<uint8_t>(i);
  }
  return 0;
}

// "morvane -x lib out", the order other archivers take, would make a library
// -X.TFL and a folder LIB: a command never stands for either name.
bool CommandInPlaceOfName() {
  for (uint8_t i = 1; i <= 2; ++i) {
    Str255 arg;
    if (Sys().Arg(i, &arg) && IsCommandWord(arg)) return true;
  }
  return false;
}

// Shows the library's members and checks them; exit 255 when any is damaged.
void RunListing() {
  Program.Mode = RunMode::kList;
  TakeLibraryArg(2);
  OpenLibrary();
  const uint16_t damaged = ListLibrary();
  FileClose(&Program.LibFile);
  Guard(kSiteListClose);
  if (damaged != 0) Halt(kExitNotDone);
}

}  // namespace

void RunOperation() {
  const bool extracting = ExtractionAsked();
  if (extracting) Program.Mode = RunMode::kExtract;
  // Nothing can lie on a drive that is not there.
  if (!Program.LibDriveMissing) {
    RestoreInterruptedReplace();
    PreloadHeader(!extracting);
  }
  if (extracting) {
    RunExtraction();
  } else {
    RunCreation();
  }
}

void MorvaneMain() {
  ResetConsole();
  ResetProgram();
  ResetLibrary();
  const HostRequest request = HostRequestGiven();
  if (request == HostRequest::kVersion) {
    // One line on the standard output, as the host's programs answer it;
    // the screen is left as it is.
    Sys().StdOut(kProgramTitle, sizeof kProgramTitle - 1);
    Sys().StdOut("\r\n", 2);
    Halt(0);
  }
  ChooseVideoSegment();
  InitConsole();
  ResetTextMode();
  ClearWindow();
  WriteBanner();

  Program.ShowUsage = false;
  const uint8_t args = Sys().ArgCount();
  if (request != HostRequest::kNone) {
    if (request == HostRequest::kInvalid) {
      Str255 first;
      Sys().Arg(1, &first);
      WriteNamed("Invalid option: ", ShownName(first));
    }
    WriteUsage();
    WriteListingUsage();
    if (request == HostRequest::kInvalid) Halt(kExitNotDone);
    Halt(0);
  }
  if (args == 0) {
    WriteLine("No command line parameters specified");
    Program.ShowUsage = true;
  } else if (args == 1) {
    WriteLine("Filespec or directory name required");
    Program.ShowUsage = true;
  } else if (ListAsked()) {
    RunListing();
  } else if (CommandInPlaceOfName()) {
    WriteLine("Library and directory names come first");
    Program.ShowUsage = true;
  } else if (const uint8_t unknown = UnknownCommand(); unknown != 0) {
    WriteNamed("Unknown command: ", ShownName(UpperArg(unknown)));
    Program.ShowUsage = true;
  } else {
    TakeArguments();
    RunOperation();
  }

  if (Program.ShowUsage) {
    WriteUsage();
    Halt(kExitNotDone);
  }
  Halt(0);
}
