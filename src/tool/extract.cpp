#include "tool/extract.h"

#include "console/video_console.h"
#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "tool/member_names.h"
#include "tool/program.h"
#include "tool/progress.h"
#include "util/strings.h"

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

}  // namespace

void ExtractLibrary() {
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
  if (Library.Header.Count == 0) return;

  WriteHeaderLines();
  WriteLine("");

  WriteStr("Loading library index ...");
  ReadIndex(&Program.LibFile);
  ClearProgressLine();
  WriteStr("Extracting textfiles from library ...");
  TakeCopyBuffer();
  ClearProgressLine();

  // The texts of every member begin alike; only the name behind is new.
  line.Assign("Extracting: ");
  line.Append(Program.DirName);
  const uint8_t head = line.Length();
  uint8_t row = 0;
  for (uint16_t i = 1; i <= Library.Header.Count; ++i) {
    const IndexEntry& e = Library.Index[i];
    Program.IoMember = i;
    const Str255 path = MemberPath(i);

    line.SetLength(head);
    line.Append(e.Name);
    ShowNextProgress(line, head, &row);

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
  }
  Program.IoMember = 0;

  ClearProgressLine();
  line.Assign(IntToStr(Library.Header.Count));
  line.Append(" files extracted successfully from library \"");
  line.Append(Program.LibName);
  line.Append('"');
  WriteLine(line);
  GiveBackCopyBuffer();
}
