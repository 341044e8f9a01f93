#include "tool/create.h"

#include "console/line_editor.h"
#include "console/video_console.h"
#include "platform/platform.h"
#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "tool/side_names.h"
#include "util/dos_rules.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/switches.h"

using platform::Sys;

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSiteFullDir = 0x0301;
constexpr uint16_t kSiteListFirst = 0x0302;
constexpr uint16_t kSiteListNext = 0x0303;
constexpr uint16_t kSiteMemberClose = 0x0305;
constexpr uint16_t kSiteRewind = 0x0306;
constexpr uint16_t kSiteCommit = 0x0307;
constexpr uint16_t kSiteLibClose = 0x0308;
constexpr uint16_t kSiteReplace = 0x0309;
constexpr uint16_t kSiteEmptyClose = 0x030A;
constexpr uint16_t kSiteEmptyDelete = 0x030B;
constexpr uint16_t kSiteSameFile = 0x030C;
constexpr uint16_t kSiteOldClose = 0x030D;
constexpr uint16_t kSiteSetAside = 0x030E;
constexpr uint16_t kSiteDropOld = 0x030F;
constexpr uint16_t kSiteFindBackup = 0x0310;
constexpr uint16_t kSiteFindLibrary = 0x0311;
constexpr uint16_t kSiteRestoreOld = 0x0312;
constexpr uint16_t kSiteDropBackup = 0x0313;
constexpr uint16_t kSiteFindOwn = 0x0314;
constexpr uint16_t kSiteMakeTemporary = 0x0315;

// `path` becomes DirName and `name`; its first `dir_length` characters are
// DirName already.
template <uint8_t Max>
void PutName(Str255* path, uint8_t dir_length, const ShortString<Max>& name) {
  path->SetLength(dir_length);
  path->Append(name);
}

void ChooseHeader() {
  const bool reuse =
      !Library.Header.Description.Empty() && !SwitchGiven("-r", 2) && !SwitchGiven("/r", 2);
  if (reuse) {
    WriteLine("Previous library existed; header information loaded (-r command not specified)");
    WriteLine("");
    WriteHeaderLines();
    return;
  }
  WriteStr("Enter library description: ");
  Library.Header.Description.Assign(ReadLine(36));
  WriteStr("     Enter library author: ");
  Library.Header.Author.Assign(ReadLine(36));
}

// Whether `path` names the file open in `f`, by any of its names.
bool IsFileOf(const Str255& path, const File& f) {
  if (!f.open) return false;
  const bool same = IsOpenAs(f, path, kDoLook | kOfDir);
  Guard(kSiteSameFile);
  return same;
}

// The full paths of the library, its temporary and its backup that lie in
// FullDir, by what follows FullDir in them: a listed file is one of them
// when its name is that rest, so that no full path is made and compared
// per file.
struct OwnFiles {
  const char* rest[3];
  uint8_t length[3];
  uint8_t count;
};

OwnFiles OwnFilesInDir() {
  OwnFiles own;
  own.count = 0;
  const Str255& dir = Program.FullDir;
  const Str255* const fulls[] = {&Program.LibName, &Program.TempName, &Program.BackupName};
  for (const Str255* full : fulls) {
    if (full->Length() < dir.Length() ||
        !SameText(full->Chars(), dir.Length(), dir.Chars(), dir.Length())) {
      continue;
    }
    own.rest[own.count] = full->Chars() + dir.Length();
    own.length[own.count] = static_cast<uint8_t>(full->Length() - dir.Length());
    ++own.count;
  }
  return own;
}

// The library itself and its temporary are never packed into it, under
// whatever name the directory shows them (a link, a second name). `path`
// holds DirName in its first `dir_length` characters.
bool IsLibraryItself(const Str255& name, const OwnFiles& own, Str255* path, uint8_t dir_length) {
  for (uint8_t i = 0; i < own.count; ++i) {
    if (SameText(own.rest[i], own.length[i], name.Chars(), name.Length())) return true;
  }
  // Where a file has one name, its full path has said all.
  if (Sys().OneNamePerFile()) return false;
  PutName(path, dir_length, name);
  return IsFileOf(*path, Program.LibFile) || IsFileOf(*path, Program.OldLibrary);
}

// Why a listed file cannot be stored whole under its own name, or null.
// `hash` is PlainNameHash of its name; `held`: the name is known plain and
// no member's before it.
const char* Problem(const platform::FindEntry& entry, uint16_t hash, bool held) {
  if (hash == kNotPlain) return "Not a DOS 8.3 file name: ";
  for (uint8_t j = Program.FirstWithHash[hash]; j != 0 && !held; j = Program.NextWithHash[j]) {
    if (SameText(Library.Index[j].Name, entry.name)) return "Two files with the same DOS name: ";
  }
  if (entry.size > kCopyBufferSize) return "File larger than 20000 bytes: ";
  return nullptr;
}

// Takes the file as the next member; `held`: its entry holds its name
// already, byte for byte.
void TakeMember(const platform::FindEntry& entry, uint8_t hash, bool held) {
  const uint8_t k = ++Library.Header.Count;
  Program.NextWithHash[k] = Program.FirstWithHash[hash];
  Program.FirstWithHash[hash] = k;
  IndexEntry& e = Library.Index[k];
  if (!held) {
    e.Name.Assign(entry.name);
    Program.NameHash[k] = hash;
    // The entries behind it may hold this name.
    Program.HashedNames = k;
  }
  e.Size = static_cast<uint16_t>(entry.size);
  e.Offset = 0;
}

// What a listing found besides the members it took.
struct Findings {
  uint32_t files;     // plain files other than the library, taken or not
  uint32_t problems;  // files that cannot go into the library
  uint32_t shown;     // problems named on the screen
};

// A row naming a file that cannot go in, written when it and `reserve` rows
// of one line after it fit below the cursor without scrolling the top of the
// screen off; a screen that goes out as text loses no row, and names all.
// A host name may hold any byte; the row must still be one row.
bool ShowProblem(const char* why, const Str255& name, uint8_t reserve) {
  Str255 line;
  line.Assign(why);
  AppendShown(&line, name.Chars(), name.Length());
  if (!Sys().ScreenIsText() && !LineFits(line.Length(), reserve)) return false;
  WriteLine(line);
  return true;
}

// Lists the directory into the index. With `show`, each file that cannot go
// in gets a row naming it while the screen has room for it and for the rows
// that must follow it (`before` is what the listing without rows found).
Findings ListFiles(bool show, const Findings& before) {
  Findings found = {0, 0, 0};
  bool room = show;
  Library.Header.Count = 0;
  ForgetNames();
  const OwnFiles own = OwnFilesInDir();
  // DirName, and each listed name behind it in turn.
  Str255 path = Program.DirName;
  const uint8_t dir_length = path.Length();
  path.Append("*.*");
  platform::FindEntry entry;
  bool more = ListFirst(path, &entry, kDoList | kOfDir);
  // A directory that emptied or vanished since the check lists nothing; any
  // other failure must not pass for an empty directory.
  if (Program.IoError == platform::kFileNotFound || Program.IoError == platform::kPathNotFound) {
    TakeIoError();
  }
  Guard(kSiteListFirst);
  while (more) {
    const char* why = nullptr;
    const Str255* shown = &path;
    // Cut to 255 characters, the path would name another file, whose bytes
    // would be packed under this name.
    if (Program.FullDir.Length() + entry.name.Length() > Str255::kMax ||
        dir_length + entry.name.Length() > Str255::kMax) {
      why = "Path longer than 255 characters for member ";
      shown = &entry.name;
      ++found.files;
    } else if (!IsLibraryItself(entry.name, own, &path, dir_length)) {
      const uint8_t next = static_cast<uint8_t>(Library.Header.Count + 1);
      const Str12& held_name = Library.Index[next].Name;
      // The name its entry holds: plain, and none of the members' before it.
      const bool held =
          Library.Header.Count < Program.HashedNames && held_name.raw[0] == entry.name.raw[0] &&
          __builtin_memcmp(held_name.Chars(), entry.name.Chars(), held_name.Length()) == 0;
      uint16_t hash = Program.NameHash[next];
      if (!held) hash = PlainNameHash(entry.name);
      why = Problem(entry, hash, held);
      if (why == nullptr && Library.Header.Count < kMaxMembers) {
        TakeMember(entry, static_cast<uint8_t>(hash), held);
      }
      ++found.files;
    }
    if (why != nullptr) {
      if (shown == &path) PutName(&path, dir_length, entry.name);
      ++found.problems;
      const uint8_t reserve = static_cast<uint8_t>((before.files > kMaxMembers ? 1 : 0) +
                                                   (found.problems < before.problems ? 1 : 0));
      room = room && ShowProblem(why, *shown, reserve);
      if (room) ++found.shown;
    }
    more = ListNext(&entry, kDoList | kOfDir);
    // A listing cut short would leave files out without a word.
    Guard(kSiteListNext);
  }
  return found;
}

void WriteCount(const char* what, uint32_t count) {
  WriteNamed(what, IntToStr(static_cast<int32_t>(count)));
}

// Names every file that cannot go into the library, and refuses a directory
// of more files than a library holds: one refusal, before anyone types a
// header for it.
void ListDirectory() {
  FullPathOf(Program.DirName, &Program.FullDir, kDoLook | kOfDir);
  Guard(kSiteFullDir);
  NormalizeDir(true, &Program.FullDir);

  // Unopenable or missing, the old library can only be met by its name.
  FileOpen(&Program.OldLibrary, Program.LibName);
  TakeIoError();

  Findings found = ListFiles(false, Findings{0, 0, 0});
  if (found.problems != 0 || found.files > kMaxMembers) {
    // Listed again, naming the files this time; the directory may have
    // changed in the meantime, and what it holds now is what counts.
    found = ListFiles(true, found);
    if (found.problems > found.shown) {
      WriteCount("Other files that cannot be packed: ", found.problems - found.shown);
    }
    if (found.files > kMaxMembers) {
      WriteCount("More than 255 files in specified directory: ", found.files);
    }
    if (found.problems != 0 || found.files > kMaxMembers) Halt(kExitNotDone);
  }
  if (Program.OldLibrary.open) {
    FileClose(&Program.OldLibrary);
    Guard(kSiteOldClose);
  }
}

void AddMembers() {
  // Every byte before a member was written whole (a short write stops the
  // run), so its offset is counted rather than asked of the file.
  int32_t offset = kHeaderSize + static_cast<int32_t>(kEntrySize) * Library.Header.Count;
  // The texts of every member begin alike; only the name behind is new.
  Str255 progress;
  progress.Assign("Adding: ");
  progress.Append(Program.DirName);
  const uint8_t progress_length = progress.Length();
  uint8_t row = 0;
  Str255 path = Program.DirName;
  const uint8_t dir_length = path.Length();
  for (uint16_t i = 1; i <= Library.Header.Count; ++i) {
    Program.IoMember = i;
    IndexEntry& e = Library.Index[i];
    progress.SetLength(progress_length);
    progress.Append(e.Name);
    // A member's name is a plain DOS name, as the listing took it.
    ShowNextProgress(progress, progress_length, &row, true);
    // The listing took no name that would not fit behind DirName: copied
    // in place, as an append's checks cost each member more than the copy.
    const uint8_t name_length = e.Name.Length();
    path.raw[0] = static_cast<uint8_t>(dir_length + name_length);
    __builtin_memcpy(path.raw + 1 + dir_length, e.Name.Chars(), name_length);

    e.Offset = offset;
    // The open, the read and the write leave their failure pending for the
    // close's guard, which reports the last one.
    FileOpenListed(&Program.MemberFile, path);
    // One byte more than listed: a file that grew since shows it.
    const uint16_t got =
        FileRead(&Program.MemberFile, Library.CopyBuffer, static_cast<uint16_t>(e.Size + 1));
    FileWriteExact(&Program.LibFile, Library.CopyBuffer, got);
    offset += got;
    FileClose(&Program.MemberFile);
    Guard(kSiteMemberClose);
    // A file that changed size since the listing would be stored under a
    // Size that does not describe its bytes, or cut short.
    if (got != e.Size) Refuse("File changed while it was packed: ", path);
    // Stopped now, the temporary goes and the old library stays whole.
    StopOnBreak();
  }
  Program.IoMember = 0;
}

// Where the library's file name begins in its path.
uint8_t FileStart(const Str255& path) {
  uint8_t start = 0;
  for (uint8_t i = 0; i < path.Length(); ++i) {
    const char c = path.At(i);
    if (c == ':' || IsSeparator(c, true)) start = static_cast<uint8_t>(i + 1);
  }
  return start;
}

// The library's file name in the side folder `folder` beside it. Empty
// when DOS could not have made the library's name, so that nothing is ever
// made for it, or when the path would not fit.
Str255 NameBeside(const Str255& lib_name, const char* folder) {
  const uint8_t start = FileStart(lib_name);
  const char* file = lib_name.Chars() + start;
  const auto length = static_cast<uint8_t>(lib_name.Length() - start);
  Str255 name;
  name.Clear();
  // A base before the dot, and nothing DOS would refuse in a name.
  if (length == 0 || file[0] == '.' || !DosCouldMake(file, length) ||
      lib_name.Length() + side_names::kFolderLength > Str255::kMax) {
    return name;
  }
  name.Assign(lib_name.Chars(), start);
  name.Append(folder);
  name.Append('\\');
  name.Append(file, length);
  return name;
}

// The folder of a side name, the same path without its file name.
Str255 FolderOf(const Str255& side) {
  Str255 folder = side;
  folder.SetLength(static_cast<uint8_t>(FileStart(side) - 1));
  return folder;
}

// A side folder goes once it is empty; one that still holds another run's
// file stays, and so does one that cannot be removed: nothing depends on
// its going.
void TidySideFolder(const Str255& side) { FolderRemove(FolderOf(side), kAnswerOnly); }

// Where a side name cannot even be looked at: two entries of its folder,
// or two folders on the way, answer to it.
[[noreturn]] void RefuseTwins(const Str255& path) {
  Refuse("Two files with the same DOS name: ", path);
}

// A failure once the new library is in place stays pending: the run goes
// on to its closing line, since that library is the one the user now has,
// and then stops with the report of what failed.
void GuardLate(uint16_t site) {
  if (Program.IoError != 0 && Program.LateSite == 0) Program.LateSite = site;
}

// DOS renames only to a free name: the old library steps aside into the
// backup folder, the new one takes its name, then the old one goes. At
// every moment one whole library lies under the library's name or the
// backup's, and RestoreInterruptedReplace sets it right at the next run.
void ReplaceStepwise() {
  // Already there, or a failure the set-aside would only misname.
  FolderMake(FolderOf(Program.BackupName), kDoCreate | kOfBackup);
  GuardAnswer(kSiteSetAside);
  const bool had_old = FileRename(Program.LibName, Program.BackupName, kDoRename | kOfLib);
  if (Program.IoError == platform::kFileNotFound) TakeIoError();
  Guard(kSiteSetAside);
  if (!FileRename(Program.TempName, Program.LibName, kDoRename | kOfTemp)) {
    // The old one back at once; should that fail too, the next run does it.
    if (had_old) FileRename(Program.BackupName, Program.LibName, kAnswerOnly);
    Guard(kSiteReplace);
  }
  KeepOnStop();
  if (had_old) {
    FileDelete(Program.BackupName, kDoRemove | kOfBackup);
    GuardLate(kSiteDropOld);
  }
  TidySideFolder(Program.BackupName);
}

// Makes the written library durable and puts it in the old one's place.
void InstallLibrary() {
  FileCommit(&Program.LibFile);
  Guard(kSiteCommit);
  FileClose(&Program.LibFile);
  Guard(kSiteLibClose);
  if (Sys().ReplaceOverwrites()) {
    if (!FileRename(Program.TempName, Program.LibName, kDoRename | kOfTemp)) Guard(kSiteReplace);
    // The move made, what followed it failed (the folder's flush).
    GuardLate(kSiteReplace);
    KeepOnStop();
  } else {
    ReplaceStepwise();
  }
  TidySideFolder(Program.TempName);
  Program.Finished = true;
}

}  // namespace

Str255 TempNameFor(const Str255& lib_name) {
  return NameBeside(lib_name, side_names::kTemporaryFolder);
}

Str255 BackupNameFor(const Str255& lib_name) {
  return NameBeside(lib_name, side_names::kBackupFolder);
}

void RestoreInterruptedReplace() {
  // Also where a rename replaces in one step: a folder shared with a DOS
  // machine may hold what the DOS program's interrupted replace left.
  Program.BackupName = BackupNameFor(Program.LibName);
  if (Program.BackupName.Empty()) return;
  // The library's own name first: where it cannot be looked at (twins on
  // the way), each mode refuses it in its own words.
  const uint8_t lib_attr = AttributesOf(Program.LibName, kDoLook | kOfLib);
  const uint16_t lib = GuardAnswer(kSiteFindLibrary);
  if (lib == platform::kAccessDenied) return;
  const uint8_t attr = AttributesOf(Program.BackupName, kDoLook | kOfBackup);
  const uint16_t err = Program.IoError;
  if (err == platform::kFileNotFound || err == platform::kPathNotFound) {
    TakeIoError();
    return;
  }
  // Twins exist only where the host keeps names apart by case.
  if (err == platform::kAccessDenied && Sys().SlashSeparates()) RefuseTwins(Program.BackupName);
  Guard(kSiteFindBackup);
  // Only a plain file can be a library set aside.
  constexpr uint8_t kNotAFile =
      platform::kAttrDirectory | platform::kAttrVolume | platform::kAttrSystem;
  if ((attr & kNotAFile) != 0) return;
  if (lib == platform::kOk) {
    // The new library made it to its place; a directory or device of that
    // name is no library, and the old one is kept then.
    if ((lib_attr & kNotAFile) != 0) return;
    FileDelete(Program.BackupName, kDoRemove | kOfBackup);
    Guard(kSiteDropBackup);
  } else {
    // A host refuses to move what no replace set aside (a link planted at
    // the name): that is left where it is, and is never the library.
    FileRename(Program.BackupName, Program.LibName, kDoRename | kOfBackup);
    if (Program.IoError == platform::kAccessDenied) TakeIoError();
    Guard(kSiteRestoreOld);
  }
  TidySideFolder(Program.BackupName);
}

void BeginNewLibrary() {
  const uint8_t attr = AttributesOf(Program.LibName, kDoLook | kOfLib);
  const uint16_t look = GuardAnswer(kSiteFindOwn);
  // A name that cannot even be looked at (two host entries answer to it)
  // is no name to make a library under, and neither is a name of the
  // program's own side files (another run's temporary or backup).
  constexpr uint8_t kNoLibrary =
      platform::kAttrDirectory | platform::kAttrReadOnly | platform::kAttrSystem;
  const uint8_t start = FileStart(Program.LibName);
  if (look == platform::kAccessDenied || (look == platform::kOk && (attr & kNoLibrary) != 0) ||
      side_names::HasSideExtension(Program.LibName.Chars(), Program.LibName.Length()) ||
      (start > 0 &&
       side_names::HasSideExtension(Program.LibName.Chars(), static_cast<uint8_t>(start - 1)))) {
    Refuse("Invalid library filename.");
  }
  // A picture, a text or a library cut short would be replaced by a
  // library of the directory; 75 bytes of anything read as a header.
  if (Program.NoLibrary) Refuse("Specified file is not a textfile library.");
  Program.TempName = TempNameFor(Program.LibName);
  if (Program.TempName.Empty()) Refuse("Invalid library filename.");
  const Str255 side_folder = FolderOf(Program.TempName);
  // Made fresh, never through whatever stood at its name. What stands there
  // is a killed run's leftover, which goes, or the file of another run at
  // work on this library, which stays: then this run gives way. Another
  // run may also finish, or take the name, or remove the emptied side
  // folder, in the moment between two steps here; then it is tried again.
  uint16_t err = 0;
  bool in_the_way = false;  // what stands at the name cannot be removed
  for (uint8_t turn = 0; turn < 4; ++turn) {
    // Already there, or not to be made: the temporary's making tells.
    FolderMake(side_folder, kAnswerOnly);
    FileCreateNew(&Program.LibFile, Program.TempName);
    err = TakeIoError();
    if (err == platform::kPathNotFound) continue;
    if (err != platform::kFileExists) break;
    FileDelete(Program.TempName, kDoCreate | kOfTemp);
    const uint16_t gone = TakeIoError();
    // Gone with its folder is gone too: the folder is made again.
    if (gone != platform::kOk && gone != platform::kFileNotFound &&
        gone != platform::kPathNotFound) {
      err = gone;
      in_the_way = true;
      break;
    }
  }
  // No temporary, so no side folder of this run's.
  if (err != platform::kOk) FolderRemove(side_folder, kAnswerOnly);
  if (err == platform::kSharingViolation || err == platform::kFileExists) {
    Refuse("Library is being created by another run.");
  }
  Fail(err, kDoCreate | kOfTemp);
  GuardAnswer(kSiteMakeTemporary);
  // A directory or a read-only file at the temporary's name.
  if (in_the_way) Refuse("Invalid library filename.");
  if (err == platform::kPathNotFound || err == platform::kAccessDenied) {
    // The side folder could not be made (no permission), something that
    // is no folder stands at its name, or twins answer to a side name.
    // Twins exist only where the host keeps names apart by case.
    if (Sys().SlashSeparates()) {
      AttributesOf(Program.TempName, kDoLook | kOfTemp);
      if (TakeIoError() == platform::kAccessDenied) RefuseTwins(Program.TempName);
    }
    const uint8_t folder_attr = AttributesOf(side_folder, kDoLook | kOfTemp);
    if (TakeIoError() == platform::kOk && (folder_attr & platform::kAttrDirectory) == 0) {
      Refuse("A file stands in the way: ", side_folder);
    }
    Refuse("No permission to write in the library's directory.");
  }
  if (err != platform::kOk) Refuse("Invalid library filename.");
  DiscardOnStop(Program.TempName, static_cast<uint8_t>(side_folder.Length()));
  // The side folder is the program's own: a link planted at its name would
  // have the temporary written elsewhere.
  if (!Sys().OneNamePerFile()) {
    Str255 real;
    FullPathOf(side_folder, &real, kDoLook | kOfTemp);
    Guard(kSiteMakeTemporary);
    if (!SameText(real, side_folder)) Refuse("A file stands in the way: ", side_folder);
  }
}

void CreateLibrary() {
  Library.Header.Count = 0;
  ClearProgressLine();
  WriteNamed("Library filename: ", Program.LibName);
  WriteNamed("        filespec: ", Program.DirName, "*.*");
  WriteLine("");

  // The files are listed, and refused if they cannot be stored, before
  // anyone types a header for them. The screen is the same: the listing
  // shows nothing unless it refuses.
  ListDirectory();
  ChooseHeader();
  WriteLine("");
  WriteStr("Generating library header ...");
  if (Library.Header.Count == 0) return;

  WriteHeader(&Program.LibFile);
  WriteIndex(&Program.LibFile);

  ClearProgressLine();
  WriteStr("Adding textfiles to library ...");
  TakeCopyBuffer();
  ClearProgressLine();
  AddMembers();

  ClearProgressLine();
  WriteStr("Creating textfile library index ...");
  FileSeek(&Program.LibFile, 0);
  Guard(kSiteRewind);
  WriteHeader(&Program.LibFile);
  // The names are those the first write tidied.
  WriteIndex(&Program.LibFile, true);
  // In place before the closing line; what fails after the move is told
  // after it.
  InstallLibrary();

  ClearProgressLine();
  Str255 line;
  line.Assign("Library \"");
  line.Append(Program.LibName);
  line.Append("\" successfully created [");
  AppendInt(&line, Library.Header.Count);
  line.Append(" files]");
  WriteLine(line);
  Guard(Program.LateSite);
  GiveBackCopyBuffer();
}

void FinishNewLibrary() {
  if (Program.Finished || !Program.LibFile.open) return;
  // Nothing was packed: the old library stays as it was.
  FileClose(&Program.LibFile);
  Guard(kSiteEmptyClose);
  FileDelete(Program.TempName, kDoRemove | kOfTemp);
  Guard(kSiteEmptyDelete);
  KeepOnStop();
  TidySideFolder(Program.TempName);
}
