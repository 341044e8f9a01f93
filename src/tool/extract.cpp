#include "tool/extract.h"

#include "console/video_console.h"
#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "util/dos_rules.h"
#include "util/strings.h"
#include "util/switches.h"

using platform::Sys;

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSiteSeekMember = 0x0401;
constexpr uint16_t kSiteCloseMember = 0x0402;
constexpr uint16_t kSiteSameFile = 0x0403;

// One line naming the entry, then the stop; the members before it are done.
[[noreturn]] void RefuseEntry(uint16_t i, const char* why) {
  ClearProgressLine();
  Str255 line;
  line.Assign("Library entry ");
  AppendInt(&line, i);
  line.Append(why);
  line.Append(": \"");
  const Str12& name = Library.Index[i].Name;
  AppendShown(&line, name.Chars(), name.Length());
  line.Append('"');
  WriteLine(line);
  Halt(kExitNotDone);
}

// The output path of entry i. The name must stay a plain file inside DirName,
// and its path must fit 255 characters also in full form, as DOS holds it.
// `hash` gets PlainNameHash of the name.
Str255 MemberPath(uint16_t i, uint8_t* hash) {
  const Str12& name = Library.Index[i].Name;
  const uint16_t plain_hash = PlainNameHash(name);
  if (plain_hash == kNotPlain) RefuseEntry(i, " has an invalid file name");
  *hash = static_cast<uint8_t>(plain_hash);
  if (Program.DirName.Length() + name.Length() > Str255::kMax ||
      Program.FullDir.Length() + name.Length() > Str255::kMax) {
    RefuseEntry(i, " does not fit in the extraction path");
  }
  Str255 path = Program.DirName;
  path.Append(name);
  return path;
}

// Marks the members that the plain arguments after the first two take, as
// names or DOS masks in any case; a name that takes none refuses the run
// before any member is written. Returns whether any name was given: without
// one, every member is taken.
bool TakeNamedMembers() {
  bool named = false;
  for (uint16_t a = 3; a <= Sys().ArgCount(); ++a) {
    Str255 arg;
    // Held only in part, the text would name something else.
    const bool whole = Sys().Arg(static_cast<uint8_t>(a), &arg);
    if (LooksLikeCommand(arg)) continue;
    named = true;
    bool any = false;
    char mask[kPatternSize];
    if (whole && DosPattern(arg.Chars(), arg.Length(), mask)) {
      for (uint16_t i = 1; i <= Library.Header.Count; ++i) {
        if (!MatchesPattern(mask, Library.Index[i].Name)) continue;
        any = true;
        if (!Program.Taken[i]) ++Program.Members;
        Program.Taken[i] = true;
      }
    }
    if (!any) {
      UpperChars(arg.Chars(), arg.Length());
      Refuse("No member matches: ", arg);
    }
  }
  return named;
}

// A row that stays on the screen under the progress texts; the next one
// starts on a row of its own.
void ReportDamage(const char* why, const Str255& path, uint8_t* row) {
  ClearProgressLine();
  WriteNamed(why, path);
  *row = 0;
}

// The name a member is written under beside the file of its name, until it
// is whole: the member's base and an extension of "$$" and `turn`, so that
// the two are seen together in a listing. Its own rule, apart from the
// library's side names.
void MemberSideName(const Str12& name, char turn, Str255* side) {
  *side = Program.DirName;
  for (uint8_t k = 0; k < name.Length() && name.At(k) != '.'; ++k) side->Append(name.At(k));
  side->Append(".$$");
  side->Append(turn);
}

// Something stands at the member's name: the member goes to a new file
// beside it, and `side` gets that file's name; what stands there stays
// untouched until the member is whole.
void CreateBeside(uint16_t i, const Str255& path, File* member, Str255* side) {
  // DOS removes the old file before the rename, and some DOS drives remove
  // a read-only one too: it is looked at first.
  if (!Sys().ReplaceOverwrites() &&
      (AttributesOf(path, kAnswerOnly) &
       (platform::kAttrReadOnly | platform::kAttrDirectory | platform::kAttrSystem)) != 0) {
    FailAt(path, platform::kAccessDenied, kDoCreate);
    return;
  }
  // The library being read, under this name or another (a link to it, a
  // second name, a linked directory), stops the run with its own line.
  // A look that failed tells nothing either way: the run stops.
  const bool same = IsOpenAs(Program.LibFile, path, kDoLook | kOfPath);
  Guard(kSiteSameFile);
  if (same) RefuseEntry(i, " would overwrite the library itself");
  // A name taken already is someone's file, or a killed run's leftover:
  // either way not this run's to remove. A side name too long for the path
  // would name another file.
  if (Program.DirName.Length() > Str255::kMax - 12) {
    FailAt(path, platform::kAccessDenied, kDoCreate);
    return;
  }
  for (char turn = '0'; turn <= '9'; ++turn) {
    MemberSideName(Library.Index[i].Name, turn, side);
    FileCreateNew(member, *side);
    if (Program.IoError != platform::kFileExists) break;
    TakeIoError();
  }
}

// The whole member takes the old file's place; DOS renames only to a free
// name, so there the old file goes right before. What may not be written
// over (a directory, a read-only file, a file in use) fails as a member
// that cannot be created.
void PutInPlace(const Str255& side, const Str255& path) {
  if (!Sys().ReplaceOverwrites()) {
    FileDelete(path, kDoCreate | kOfPath);
    if (Program.IoError == platform::kFileNotFound) TakeIoError();
  }
  // The old file is gone already: the member stays whole under its side
  // name rather than go too.
  if (Program.IoError == 0 && !FileRenameUnsynced(side, path, kDoCreate | kOfPath) &&
      !Sys().ReplaceOverwrites()) {
    KeepOnStop();
  }
  const uint16_t err = Program.IoError;
  if (err == 0) return;
  // Told in the words of what stood in the way, with the code of a member
  // that cannot be created.
  if (AnswersNo(err) || err == platform::kSharingViolation)
    FailAt(path, kErrFileNotOpen, kDoCreate);
  Guard(kSiteCloseMember);
}

}  // namespace

uint16_t ExtractLibrary() {
  ClearHeader();
  ClearProgressLine();

  WriteNamed("Library filename: ", Program.LibName);
  WriteNamed(" Extraction path: ", Program.DirName);
  WriteLine("");
  Str255 line;

  WriteStr("Reading library header ...");
  ReadHeader(&Program.LibFile);
  ClearProgressLine();
  if (Library.Header.Count != 0) {
    WriteHeaderLines();
    WriteLine("");
    WriteStr("Loading library index ...");
    ReadIndex(&Program.LibFile);
    ClearProgressLine();
  }
  const bool named = TakeNamedMembers();
  if (!named) Program.Members = Library.Header.Count;
  if (Library.Header.Count == 0) return 0;

  WriteStr("Extracting textfiles from library ...");
  TakeCopyBuffer();
  ClearProgressLine();

  // The texts of every member begin alike; only the name behind is new.
  line.Assign("Extracting: ");
  line.Append(Program.DirName);
  const uint8_t head = line.Length();
  uint8_t row = 0;
  uint16_t damaged = 0;
  // The members this run wrote: writing a name again would replace that
  // member's file with another's bytes.
  ForgetNames();
  // Where the library's file stands: members lie one after another, and
  // each needs a seek only where it does not follow the one before.
  int32_t at = kHeaderSize + static_cast<int32_t>(kEntrySize) * Library.Header.Count;
  for (uint16_t i = 1; i <= Library.Header.Count; ++i) {
    if (named && !Program.Taken[i]) continue;
    const IndexEntry& e = Library.Index[i];
    Program.IoMember = i;
    uint8_t hash = 0;
    Str255 path = MemberPath(i, &hash);  // a DOS backend ends it with a zero in place

    line.SetLength(head);
    line.Append(e.Name);
    // MemberPath took only a plain DOS name.
    ShowNextProgress(line, head, &row, true);
    if (NotedName(i, hash) != 0) {
      ReportDamage("Member name repeated: ", path, &row);
      ++damaged;
      continue;
    }

    if (e.Offset != at) {
      FileSeek(&Program.LibFile, e.Offset);
      Guard(kSiteSeekMember);
    }

    // A failed write never costs the file of the member's name: a new name
    // is written in place, an existing one beside it. Either file made is
    // removed by a stop until it is whole and in place.
    File member;
    Str255 side;
    side.Clear();
    FileCreateFresh(&member, path);
    if (Program.IoError == platform::kFileExists) {
      TakeIoError();
      CreateBeside(i, path, &member, &side);
      // A failure is told at the member's own name, not the side file's.
      member.path = &path;
    }
    if (member.open) DiscardOnStop(side.Empty() ? path : side);
    // Nothing larger than the copy buffer was ever stored for one member.
    const uint16_t want = e.Size > kCopyBufferSize ? kCopyBufferSize : e.Size;
    const uint16_t got = FileRead(&Program.LibFile, Library.CopyBuffer, want);
    at = e.Offset + got;
    FileWriteExact(&member, Library.CopyBuffer, got);
    FileClose(&member);
    Guard(kSiteCloseMember);
    if (!side.Empty()) PutInPlace(side, path);
    KeepOnStop();
    ++Program.Done;
    // The bytes there are written; the rest is missing from the library.
    if (got != e.Size) {
      ReportDamage("Member data incomplete: ", path, &row);
      ++damaged;
    }
    StopOnBreak();
  }
  Program.IoMember = 0;

  ClearProgressLine();
  line.Clear();
  AppendInt(&line, Program.Done);
  line.Append(" files extracted ");
  if (damaged == 0) line.Append("successfully ");
  line.Append("from library \"");
  line.Append(Program.LibName);
  line.Append('"');
  if (damaged != 0) {
    line.Append(", ");
    AppendInt(&line, damaged);
    line.Append(" members damaged");
  }
  WriteLine(line);
  GiveBackCopyBuffer();
  return damaged;
}
