#include "tool/extract.h"

#include "console/video_console.h"
#include "tool/driver.h"
#include "tool/io_guard.h"
#include "tool/library_format.h"
#include "tool/member_names.h"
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
  line.Append(ShownName(Str255::From(Index[i].name)));
  line.Append('"');
  WriteLine(line);
  Abort();
}

// The output path of entry i. The name must stay a plain file inside DirName.
Str255 MemberPath(uint16_t i) {
  const Str12& name = Index[i].name;
  if (!IsPlainDosName(Str255::From(name))) RefuseEntry(i, " has an invalid file name");
  if (DirName.Length() + name.Length() > Str255::kMax) {
    RefuseEntry(i, " does not fit in the extraction path");
  }
  Str255 path = DirName;
  path.Append(name);
  return path;
}

}  // namespace

void ExtractLibrary() {
  Header.description.ClearAll();
  Header.author.ClearAll();
  Header.count = 0;
  ClearProgressLine();

  Str255 line;
  line.Assign("Library filename: ");
  line.Append(LibName);
  WriteLine(line);
  line.Assign(" Extraction path: ");
  line.Append(DirName);
  WriteLine(line);
  WriteLine("");

  WriteStr("Reading library header ...");
  ReadHeader(&LibFile);
  ClearProgressLine();
  if (Header.count == 0) return;

  WriteHeaderLines();
  WriteLine("");

  WriteStr("Loading library index ...");
  ReadIndex(&LibFile);
  ClearProgressLine();
  WriteStr("Extracting textfiles from library ...");
  TakeCopyBuffer();
  ClearProgressLine();

  for (uint16_t i = 1; i <= Header.count; ++i) {
    const IndexEntry& e = Index[i];
    IoMember = i;
    const Str255 path = MemberPath(i);

    line.Assign("Extracting: ");
    line.Append(path);
    ShowProgress(line);

    FileSeek(&LibFile, e.offset);
    Guard(kSiteSeekMember);

    File member;
    FileCreate(&member, path);
    // A file that is in use is left alone. The library being read, under
    // this name or another (a link to it, a second name, a linked
    // directory), stops the run with its own line; a file another run is
    // at work on fails as any member that cannot be created.
    if (IoError == platform::kSharingViolation) {
      bool same = false;
      Sys().SameFile(path, LibFile.handle, &same);
      if (same) {
        TakeIoError();
        RefuseEntry(i, " would overwrite the library itself");
      }
    }
    // Nothing larger than the copy buffer was ever stored for one member.
    const uint16_t want = e.size > kCopyBufferSize ? kCopyBufferSize : e.size;
    const uint16_t got = FileRead(&LibFile, CopyBuffer, want);
    FileWriteExact(&member, CopyBuffer, got);
    FileClose(&member);
    Guard(kSiteCloseMember);
  }
  IoMember = 0;

  ClearProgressLine();
  line.Assign(IntToStr(Header.count));
  line.Append(" files extracted successfully from library \"");
  line.Append(LibName);
  line.Append('"');
  WriteLine(line);
  GiveBackCopyBuffer();
}
