#include "tool/driver.h"

#include "console/video_console.h"
#include "tool/create.h"
#include "tool/extract.h"
#include "tool/library_format.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/switches.h"

using platform::Sys;

Str255 LibName;
Str255 DirName;
File LibFile;
bool ShowUsage = false;

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSitePreloadClose = 0x0502;
constexpr uint16_t kSiteExtractClose = 0x0503;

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

void ResetProgramState() {
  ResetConsoleState();
  ResetIoState();
  ResetPathsState();
  ResetLibraryState();
  ResetCreateState();
  LibName.ClearAll();
  DirName.ClearAll();
  LibFile.open = false;
  LibFile.handle = platform::kNoHandle;
  ShowUsage = false;
}

void WriteBanner() {
  SetColor(8);
  WriteStr("-- ");
  SetColor(15);
  WriteLine("Morvane v1.00a26r4");
  SetColor(8);
  WriteStr("-- ");
  SetColor(7);
  WriteLine("Textfile library creation & extraction utility");
  SetColor(8);
  WriteStr(Replicate(static_cast<char>(196), 80));
  SetColor(7);
}

void WriteUsage() {
  WriteLine("");
  Str255 line;
  line.Assign("Usage:  ");
  Str255 own;
  Sys().Arg(0, &own);
  line.Append(own);
  line.Append(" <libfile> <dirname> [-x|r]");
  WriteLine(line);
  for (const char* text : kUsageLines) WriteLine(text);
}

bool HasDot(const Str255& s) {
  for (uint8_t i = 0; i < s.Length(); ++i) {
    if (s.At(i) == '.') return true;
  }
  return false;
}

// Reads the header of an existing library so that creation can reuse it.
void PreloadHeader() {
  Header.description.ClearAll();
  Header.author.ClearAll();
  Header.count = 0;
  FileOpen(&LibFile, LibName);
  if (TakeIoError() != 0) return;
  ReadHeader(&LibFile);
  FileClose(&LibFile);
  Guard(kSitePreloadClose);
}

void RunExtraction() {
  MakePath(DirName, true);
  if (!IsDirectory(DirName)) {
    WriteLine("Invalid directory name.");
    Abort();
  }
  DirName = NormalizeDirPath(true, DirName);
  FileOpen(&LibFile, LibName);
  if (TakeIoError() != 0) {
    WriteLine("Specified library file does not exist.");
    Abort();
  }
  ExtractLibrary();
  FileClose(&LibFile);
  Guard(kSiteExtractClose);
}

void RunCreation() {
  if (!IsDirectory(DirName)) {
    WriteLine("Specified path is not a directory.");
    Abort();
  }
  DirName = NormalizeDirPath(true, DirName);
  Str255 mask = DirName;
  mask.Append("*.*");
  CheckFilesExist(mask);
  if (!FilesFound) {
    WriteLine("No file(s) found in specified directory.");
    Abort();
  }
  if (!BeginNewLibrary()) {
    TakeIoError();
    WriteLine("Invalid library filename.");
    Abort();
  }
  // A finished library is closed and in place before its success line; only
  // a run that packed nothing still has the temporary open here.
  CreateLibrary();
  FinishNewLibrary();
}

}  // namespace

void RunOperation() {
  RestoreInterruptedReplace();
  PreloadHeader();
  if (SwitchGiven(Str255::From("-x")) || SwitchGiven(Str255::From("/x"))) {
    RunExtraction();
  } else {
    RunCreation();
  }
}

void MorvaneMain() {
  ResetProgramState();
  ChooseVideoSegment();
  InitConsole();
  ResetTextMode();
  ClearWindow();
  WriteBanner();

  ShowUsage = false;
  const uint8_t args = Sys().ArgCount();
  if (args == 0) {
    WriteLine("No command line parameters specified");
    ShowUsage = true;
  } else if (args == 1) {
    WriteLine("Filespec or directory name required");
    ShowUsage = true;
  } else {
    Str255 arg;
    Sys().Arg(1, &arg);
    LibName = UpperStr(arg);
    Sys().Arg(2, &arg);
    DirName = UpperStr(arg);
    if (!HasDot(LibName)) LibName.Append(".TFL");
    LibName = UpperStr(LibName);
    Str255 full;
    if (Sys().FullPath(LibName, &full) == platform::kOk) LibName = full;
    RunOperation();
  }

  if (ShowUsage) {
    WriteUsage();
    Abort();
  }
  Halt(0);
}
