// The DOS backend's files: open, create (a file being read is never
// truncated, by whatever name), read, write, seek, close, commit, delete,
// rename, and whether a path names an open file, through INT 21h; a device
// DOS opens is given back, as the program reads and writes files only.
#include "platform/dos/dos_platform.h"
#include "platform/dos/dos_state.h"

using platform::DosError;

namespace dos {

namespace {

// The length of the last text AsciiZ made in s.path.
uint8_t path_length = 0;

}  // namespace

const char* AsciiZ(const Str255& text, char* buffer) {
  const uint8_t n = text.Length();
  __builtin_memcpy(buffer, text.Chars(), n);
  buffer[n] = '\0';
  if (buffer == s.path) path_length = n;
  return buffer;
}

// A call that names one path in DS:DX; AX in, error number out.
DosError PathCall(uint16_t ax, const Str255& path, Regs* r) {
  r->ax = ax;
  r->dx = Near(AsciiZ(path, s.path));
  Int21(r);
  return r->carry ? r->ax : platform::kOk;
}

bool IsDevice(platform::FileHandle handle) {
  Regs r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  Int21(&r);
  return !r.carry && (r.dx & 0x80) != 0;
}

// The true name of `text` into `out` (kPathBytes): drive, colon, the path
// from the root, as DOS resolves it; false where DOS has none.
bool TrueName(const char* text, char* out) {
  Regs r;
  r.ax = 0x6000;
  r.si = Near(text);
  r.di = Near(out);
  Int21(&r);
  return !r.carry;
}

namespace {

// A handle DOS opened on a device (CON, NUL, PRN ... whatever the
// extension) is given back: the program reads and writes files only.
DosError Opened(const Regs& r, platform::FileHandle* handle) {
  if (r.carry) return r.ax;
  const auto h = static_cast<platform::FileHandle>(r.ax);
  if (IsDevice(h)) {
    Regs c;
    c.ax = 0x3E00;
    c.bx = r.ax;
    Int21(&c);
    return platform::kAccessDenied;
  }
  *handle = h;
  return platform::kOk;
}

// Two texts ended by a zero, compared with the processor's string
// instructions: true names share a long head, and a loop of byte compares
// cost more than the DOS call that made them.
bool SameText(const char* a, const char* b) {
  const char* end = a;
  uint16_t left = kPathBytes;
  asm("repne scasb" : "+D"(end), "+c"(left) : "a"(0) : "memory", "cc");
  auto n = static_cast<uint16_t>(end - a);  // the zero included
  bool differ = false;
  asm("repe cmpsb" : "+S"(a), "+D"(b), "+c"(n), "=@ccnz"(differ) : : "memory", "cc");
  return !differ;
}

OpenName* OpenSlot(platform::FileHandle handle) {
  // Each close looks: one pointer stepped to the table's end.
  OpenName* o = s.open;
  while (o->handle != handle) {
    if (++o == s.open + kMaxOpen) return nullptr;
  }
  return o;
}

// Notes the handle a call opened under the path in s.path; past the table
// (never in this program) the handle just has no name.
void NoteOpened(platform::FileHandle handle, bool reading) {
  OpenName* o = OpenSlot(platform::kNoHandle);
  if (o == nullptr) return;
  o->handle = handle;
  o->reading = reading;
  o->true_known = false;
  const uint8_t n = path_length < kPathBytes ? path_length : kPathBytes - 1;
  __builtin_memcpy(o->name, s.path, n);
  o->name[n] = '\0';
}

// The true name of an open file; null when DOS gives none.
const char* TrueNameOf(OpenName* o) {
  if (!o->true_known) {
    if (!TrueName(o->name, s.path2)) return nullptr;
    for (uint8_t i = 0; i < kPathBytes; ++i) o->name[i] = s.path2[i];
    o->true_known = true;
  }
  return o->name;
}

// Function 3Fh (read) or 40h (write) of `count` bytes at DS:`buffer`;
// `done` gets how many moved.
DosError Transfer(uint16_t ax, platform::FileHandle handle, const void* buffer, uint16_t count,
                  uint16_t* done) {
  *done = 0;
  Regs r;
  r.ax = ax;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = Near(buffer);
  Int21(&r);
  if (r.carry) return r.ax;
  *done = r.ax;
  return platform::kOk;
}

// Function 3Ch (create or truncate) or 5Bh (create new) of a plain file.
DosError CreateCall(uint16_t ax, const Str255& path, platform::FileHandle* handle) {
  Regs r;
  r.cx = 0;
  PathCall(ax, path, &r);
  const DosError err = Opened(r, handle);
  if (err == platform::kOk) NoteOpened(*handle, false);
  return err;
}

}  // namespace

DosError DosPlatform::Open(const Str255& path, platform::Access access,
                           platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  Regs r;
  const uint16_t mode = access == platform::Access::kReadWrite ? 2 : 0;
  PathCall(static_cast<uint16_t>(0x3D00 | mode), path, &r);
  const DosError err = Opened(r, handle);
  if (err == platform::kOk) NoteOpened(*handle, access == platform::Access::kRead);
  return err;
}

DosError DosPlatform::Create(const Str255& path, platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  // A file being read is never truncated, by whatever name it is created.
  char want[kPathBytes];
  if (TrueName(AsciiZ(path, s.path), want)) {
    for (OpenName& o : s.open) {
      if (o.handle == platform::kNoHandle || !o.reading) continue;
      const char* name = TrueNameOf(&o);
      if (name != nullptr && SameText(name, want)) return platform::kSharingViolation;
    }
  }
  // DOS refuses to create over a read-only file or a directory; DOSBox's
  // FAT drives truncate either. A file that is there goes first: truncated
  // in place, DOSBox's FAT drives lose its clusters, and removing it frees
  // them everywhere (should the removal fail, the create truncates).
  Regs a;
  a.ax = 0x4300;
  a.dx = Near(s.path);
  Int21(&a);
  if (!a.carry) {
    if ((a.cx & (platform::kAttrReadOnly | platform::kAttrDirectory)) != 0) {
      return platform::kAccessDenied;
    }
    a.ax = 0x4100;
    Int21(&a);
  }
  return CreateCall(0x3C00, path, handle);
}

DosError DosPlatform::CreateNew(const Str255& path, platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  return CreateCall(0x5B00, path, handle);
}

namespace {

// One call that opens or makes a file of a name that is no device's. Its
// name is not noted: no comparison ever asks for it (only the library's is
// compared, and the program makes no file with Create while it reads a
// listed one), and copying it costs each member as much as the call.
DosError PlainCall(uint16_t ax, const Str255& path, platform::FileHandle* handle) {
  Regs r;
  r.cx = 0;
  r.ax = ax;
  // The zero goes behind the text in the caller's own string, whose bytes
  // past its length mean nothing: no copy. A path of 255 characters has no
  // room, and DOS takes none so long.
  if (path.Length() == Str255::kMax) return platform::kPathNotFound;
  auto& text = const_cast<Str255&>(path);
  text.raw[1 + text.Length()] = 0;
  r.dx = Near(text.Chars());
  Int21(&r);
  const DosError err = r.carry ? r.ax : platform::kOk;
  *handle = err == platform::kOk ? static_cast<platform::FileHandle>(r.ax) : platform::kNoHandle;
  return err;
}

}  // namespace

DosError DosPlatform::OpenListed(const Str255& path, platform::FileHandle* handle) {
  return PlainCall(0x3D00, path, handle);
}

DosError DosPlatform::CreateFresh(const Str255& path, platform::FileHandle* handle) {
  return PlainCall(0x5B00, path, handle);
}

DosError DosPlatform::Read(platform::FileHandle handle, void* buffer, uint16_t count,
                           uint16_t* got) {
  return Transfer(0x3F00, handle, buffer, count, got);
}

DosError DosPlatform::Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                            uint16_t* written) {
  *written = 0;
  // A write of no bytes would cut the file at its position.
  if (count == 0) return platform::kOk;
  return Transfer(0x4000, handle, buffer, count, written);
}

DosError DosPlatform::Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                           int32_t* position) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | static_cast<uint8_t>(from));
  r.bx = static_cast<uint16_t>(handle);
  const auto o = static_cast<uint32_t>(offset);
  r.cx = static_cast<uint16_t>(o >> 16);
  r.dx = static_cast<uint16_t>(o);
  Int21(&r);
  if (r.carry) return r.ax;
  if (position != nullptr) {
    *position = static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
  }
  return platform::kOk;
}

DosError DosPlatform::Close(platform::FileHandle handle) {
  if (OpenName* o = OpenSlot(handle)) o->handle = platform::kNoHandle;
  Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  Int21(&r);
  return r.carry ? r.ax : platform::kOk;
}

DosError DosPlatform::Commit(platform::FileHandle handle) {
  Regs r;
  r.ax = 0x6800;
  r.bx = static_cast<uint16_t>(handle);
  Int21(&r);
  if (!r.carry) return platform::kOk;
  if (r.ax != platform::kInvalidFunction) return r.ax;
  // Before DOS 3.3: closing a duplicate of the handle writes it out.
  r = Regs();
  r.ax = 0x4500;
  r.bx = static_cast<uint16_t>(handle);
  Int21(&r);
  if (r.carry) return r.ax;
  return Close(static_cast<platform::FileHandle>(r.ax));
}

DosError DosPlatform::Delete(const Str255& path) {
  Regs r;
  return PathCall(0x4100, path, &r);
}

DosError DosPlatform::Replace(const Str255& from, const Str255& to) {
  Regs r;
  r.di = Near(AsciiZ(to, s.path2));
  return PathCall(0x5600, from, &r);
}
DosError DosPlatform::SameFile(const Str255& path, platform::FileHandle handle, bool* same) {
  *same = false;
  OpenName* o = OpenSlot(handle);
  if (o == nullptr || handle == platform::kNoHandle) return platform::kInvalidHandle;
  // DOS has no links: one file, one true name. A path DOS cannot name is
  // no file at all.
  char want[kPathBytes];
  if (!TrueName(AsciiZ(path, s.path), want)) return platform::kOk;
  const char* name = TrueNameOf(o);
  *same = name != nullptr && SameText(name, want);
  return platform::kOk;
}

}  // namespace dos
