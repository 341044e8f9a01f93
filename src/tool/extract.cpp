#include "tool/extract.h"

#include "console/video_console.h"
#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "util/strings.h"
#include "util/switches.h"

using platform::Sys;

namespace {

// Call sites of the guarded operations of this file (see Guard).
constexpr uint16_t kSiteSeekMember = 0x0401;
constexpr uint16_t kSiteCloseMember = 0x0402;

// One line naming the entry, then the stop; the members before it are done.
[[noreturn]] void RefuseEntry(uint16_t i, const char* why) {
  ClearProgressLine();
  Str255 line;
  line.Assign("Library entry ");
  line.Append(IntToStr(i));
  line.Append(why);
  line.Append(": \"");
  line.Append(ShownName(Str255::From(Library.Index[i].Name)));
  line.Append('"');
  WriteLine(line);
  Abort();
}

// The output path of entry i. The name must stay a plain file inside DirName,
// and its path must fit 255 characters also in full form, as DOS holds it.
Str255 MemberPath(uint16_t i) {
  const Str12& name = Library.Index[i].Name;
  if (!IsPlainDosName(Str255::From(name))) RefuseEntry(i, " has an invalid file name");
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
        if (MatchesPattern(mask, Library.Index[i].Name)) Program.Taken[i] = any = true;
      }
    }
    if (!any) {
      ClearProgressLine();
      WriteNamed("No member matches: ", ShownName(UpperStr(arg)));
      Abort();
    }
  }
  return named;
}

// Whether a member this run wrote already has entry i's name, in any case;
// when none has, entry i is noted as having it. Writing it again would
// replace that member's file with another's bytes.
bool NameRepeated(uint16_t i) {
  const Str12& name = Library.Index[i].Name;
  const uint8_t hash = NameHash(name.Chars(), name.Length());
  for (uint8_t j = Program.FirstWithHash[hash]; j != 0; j = Program.NextWithHash[j]) {
    if (SameText(Library.Index[j].Name, name)) return true;
  }
  Program.NextWithHash[i] = Program.FirstWithHash[hash];
  Program.FirstWithHash[hash] = static_cast<uint8_t>(i);
  return false;
}

// A row that stays on the screen under the progress texts; the next one
// starts on a row of its own.
void ReportDamage(const char* why, const Str255& path, uint8_t* row) {
  ClearProgressLine();
  WriteNamed(why, path);
  *row = 0;
}

}  // namespace

uint16_t ExtractLibrary() {
  Library.Header.Description.ClearAll();
  Library.Header.Author.ClearAll();
  Library.Header.Count = 0;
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
  for (uint8_t& first : Program.FirstWithHash) first = 0;
  for (uint16_t i = 1; i <= Library.Header.Count; ++i) {
    if (named && !Program.Taken[i]) continue;
    const IndexEntry& e = Library.Index[i];
    Program.IoMember = i;
    const Str255 path = MemberPath(i);

    line.SetLength(head);
    line.Append(e.Name);
    ShowNextProgress(line, head, &row);
    if (NameRepeated(i)) {
      ReportDamage("Member name repeated: ", path, &row);
      ++damaged;
      continue;
    }

    FileSeek(&Program.LibFile, e.Offset);
    Guard(kSiteSeekMember);

    File member;
    FileCreate(&member, path);
    // A file that is in use is left alone. The library being read, under
    // this name or another (a link to it, a second name, a linked
    // directory), stops the run with its own line; a file another run is
    // at work on fails as any member that cannot be created.
    if (Program.IoError == platform::kSharingViolation) {
      bool same = false;
      Sys().SameFile(path, Program.LibFile.handle, &same);
      if (same) {
        TakeIoError();
        RefuseEntry(i, " would overwrite the library itself");
      }
    }
    // Nothing larger than the copy buffer was ever stored for one member.
    const uint16_t want = e.Size > kCopyBufferSize ? kCopyBufferSize : e.Size;
    const uint16_t got = FileRead(&Program.LibFile, Library.CopyBuffer, want);
    FileWriteExact(&member, Library.CopyBuffer, got);
    FileClose(&member);
    Guard(kSiteCloseMember);
    ++Program.Done;
    // The bytes there are written; the rest is missing from the library.
    if (got != e.Size) {
      ReportDamage("Member data incomplete: ", path, &row);
      ++damaged;
    }
  }
  Program.IoMember = 0;

  ClearProgressLine();
  line.Assign(IntToStr(Program.Done));
  line.Append(" files extracted ");
  if (damaged == 0) line.Append("successfully ");
  line.Append("from library \"");
  line.Append(Program.LibName);
  line.Append('"');
  if (damaged != 0) {
    line.Append(", ");
    line.Append(IntToStr(damaged));
    line.Append(" members damaged");
  }
  WriteLine(line);
  GiveBackCopyBuffer();
  return damaged;
}
