#include "platform/dos/dos_platform.h"

#include "util/dos_rules.h"

using platform::DosError;

// Set by the INT 1Bh handler (start.S).
extern "C" volatile uint8_t g_break_noted;
volatile uint8_t g_break_noted = 0;

extern "C" void BreakHandler();
extern "C" void CtrlCHandler();
extern "C" void CriticalHandler();

// From the linker script: where the heap starts, and the room kept for the
// stack below the top of the segment.
extern "C" char __heap_start[];
extern "C" char __stack_reserve[];

namespace dos {

namespace {

constexpr uint8_t kMaxArgs = 64;
constexpr uint8_t kDtaAttr = 0x15;
constexpr uint8_t kDtaSize = 0x1A;
constexpr uint8_t kDtaName = 0x1E;
// As many files as the program ever has open at once.
constexpr uint8_t kMaxOpen = 4;
// A DOS path, its terminating zero included, and a true name.
constexpr uint8_t kPathBytes = 128;

// A file the program has open, and the name it was opened by, made its
// true name (function 60h) the first time a comparison needs it.
struct OpenName {
  platform::FileHandle handle;
  bool reading;
  bool true_known;
  char name[kPathBytes];
};

struct State {
  Vector saved_break;
  Vector saved_ctrl_c;
  Vector saved_critical;
  bool vectors_taken;
  // The command tail as DOS gave it, and where each argument lies in it.
  char tail[128];
  uint8_t arg_start[kMaxArgs];
  uint8_t arg_length[kMaxArgs];
  uint8_t arg_count;
  // The disk transfer area of find first and next. The default one at
  // PSP:80h lies over the command tail.
  uint8_t dta[44];
  char path[256];
  char path2[256];
  uint16_t heap_used;
  uint16_t heap_peak;  // the most the heap ever held
  // 0x100 | scan code of an extended key whose 0 was returned; 0 for none.
  uint16_t held_scan;
  // 1 << 24 | page << 16 | row << 8 | column of a cursor placement not yet
  // made; 0 for none.
  uint32_t cursor_wanted;
  // Without SHARE, DOS truncates a file that is open for reading when it is
  // created again; the names tell a create that would hit the library.
  OpenName open[kMaxOpen];
};

State s;

uint16_t HeapStart() { return Near(__heap_start); }

// The length of the last text AsciiZ made in s.path.
uint8_t path_length = 0;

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
  for (OpenName& o : s.open) {
    if (o.handle == handle) return &o;
  }
  return nullptr;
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

DosError FindResult(const Regs& r, platform::FindEntry* entry) {
  if (r.carry) return r.ax;
  entry->attr = s.dta[kDtaAttr];
  // Little-endian, as the processor reads it. This runs for every listed
  // file: the name's end is found with the string instructions too.
  __builtin_memcpy(&entry->size, s.dta + kDtaSize, sizeof entry->size);
  const uint8_t* end = s.dta + kDtaName;
  uint16_t left = sizeof s.dta - kDtaName;
  bool ended = false;
  asm("repne scasb" : "+D"(end), "+c"(left), "=@ccz"(ended) : "a"(0) : "memory");
  auto n = static_cast<uint8_t>(end - (s.dta + kDtaName) - (ended ? 1 : 0));
  // DOSBox's FAT drives give a name without an extension with a dot behind
  // it (NOTES.); DOS's name of that file has none.
  if (n > 1 && s.dta[kDtaName + n - 1] == '.') --n;
  entry->name.Assign(reinterpret_cast<const char*>(s.dta + kDtaName), n);
  return platform::kOk;
}

void PlaceCursor() {
  if (s.cursor_wanted == 0) return;
  Regs r;
  r.ax = 0x0200;
  r.bx = static_cast<uint16_t>(s.cursor_wanted >> 8 & 0xFF00);
  r.dx = static_cast<uint16_t>(s.cursor_wanted);
  s.cursor_wanted = 0;
  Int10(&r);
}

bool IsBlankOrControl(char c) { return static_cast<uint8_t>(c) <= ' '; }

void SplitTail() {
  const uint8_t length = Peek8(CodeSegment(), kPspTail);
  const uint8_t n = length > 126 ? 126 : length;
  CopyIn(s.tail, CodeSegment(), kPspTail + 1, n);
  uint8_t i = 0;
  while (i < n) {
    while (i < n && IsBlankOrControl(s.tail[i])) ++i;
    if (i == n || s.tail[i] == '\r') break;
    const uint8_t start = i;
    while (i < n && !IsBlankOrControl(s.tail[i])) ++i;
    if (s.arg_count < kMaxArgs) {
      s.arg_start[s.arg_count] = start;
      s.arg_length[s.arg_count] = static_cast<uint8_t>(i - start);
      ++s.arg_count;
    }
  }
}

// The program's own path: behind the environment strings (ended by an
// empty one) and a word count of 1. Empty where DOS gives none.
void OwnPath(Str255* text) {
  const uint16_t env = Peek16(CodeSegment(), kPspEnvironment);
  if (env == 0) return;
  uint16_t at = 0;
  // An environment block is at most 32 KB.
  while (at < 0x8000 && (Peek8(env, at) != 0 || Peek8(env, static_cast<uint16_t>(at + 1)) != 0)) {
    ++at;
  }
  if (at >= 0x8000) return;
  at = static_cast<uint16_t>(at + 2);
  if (Peek16(env, at) == 0) return;
  at = static_cast<uint16_t>(at + 2);
  for (uint16_t i = 0; i < 255; ++i) {
    const uint8_t c = Peek8(env, static_cast<uint16_t>(at + i));
    if (c == 0) break;
    text->Append(static_cast<char>(c));
  }
}

void RestoreVectors() {
  if (!s.vectors_taken) return;
  s.vectors_taken = false;
  SetVector(0x1B, s.saved_break);
  SetVector(0x23, s.saved_ctrl_c);
  SetVector(0x24, s.saved_critical);
}

Vector Ours(void (*handler)()) {
  Vector v;
  v.segment = CodeSegment();
  v.offset = Near(reinterpret_cast<const void*>(handler));
  return v;
}

#ifdef MORVANE_MEASURE_STACK
// The deepest the stack went: the start-up code filled everything between
// the heap and the stack with 0x5A. Written to MVSTACK.TXT in the current
// directory, as the number of bytes.
void ReportStack() {
  uint16_t at = static_cast<uint16_t>(HeapStart() + s.heap_peak);
  while (at < 0xFFF0 &&
         *reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(at)) == 0x5A) {
    ++at;
  }
  const uint32_t depth = 0x10000u - at;
  char text[8];
  uint8_t n = 0;
  char digits[6];
  uint8_t d = 0;
  uint32_t v = depth;
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (d > 0) text[n++] = digits[--d];
  text[n++] = '\r';
  text[n++] = '\n';
  Regs r;
  r.ax = 0x3C00;
  r.dx = Near("MVSTACK.TXT");
  Int21(&r);
  if (r.carry) return;
  const uint16_t h = r.ax;
  r = Regs();
  r.ax = 0x4000;
  r.bx = h;
  r.cx = n;
  r.dx = Near(text);
  Int21(&r);
  r = Regs();
  r.ax = 0x3E00;
  r.bx = h;
  Int21(&r);
}
#endif

#ifdef MORVANE_COUNT_CALLS
// Written to MVCALLS.TXT in the current directory at exit: one line for
// each function called, its number in hexadecimal and the count in decimal;
// the calls that write the file are not counted.
void ReportCalls() {
  static uint16_t counts[256];
  for (uint16_t i = 0; i < 256; ++i) counts[i] = g_dos_calls[i];
  Regs r;
  r.ax = 0x3C00;
  r.dx = Near("MVCALLS.TXT");
  Int21(&r);
  if (r.carry) return;
  const uint16_t h = r.ax;
  for (uint16_t f = 0; f < 256; ++f) {
    if (counts[f] == 0) continue;
    char text[12];
    uint8_t n = 0;
    text[n++] = "0123456789ABCDEF"[f >> 4];
    text[n++] = "0123456789ABCDEF"[f & 15];
    text[n++] = ' ';
    char digits[6];
    uint8_t d = 0;
    for (uint16_t v = counts[f]; d == 0 || v != 0; v = static_cast<uint16_t>(v / 10)) {
      digits[d++] = static_cast<char>('0' + v % 10);
    }
    while (d > 0) text[n++] = digits[--d];
    text[n++] = '\r';
    text[n++] = '\n';
    r = Regs();
    r.ax = 0x4000;
    r.bx = h;
    r.cx = n;
    r.dx = Near(text);
    Int21(&r);
  }
  r = Regs();
  r.ax = 0x3E00;
  r.bx = h;
  Int21(&r);
}
#endif

}  // namespace

#ifdef MORVANE_COUNT_CALLS
uint16_t g_dos_calls[256];
#endif

void DosPlatform::Start() {
  for (OpenName& o : s.open) o.handle = platform::kNoHandle;
  s.saved_break = GetVector(0x1B);
  s.saved_ctrl_c = GetVector(0x23);
  s.saved_critical = GetVector(0x24);
  s.vectors_taken = true;
  SetVector(0x1B, Ours(&BreakHandler));
  SetVector(0x23, Ours(&CtrlCHandler));
  SetVector(0x24, Ours(&CriticalHandler));

  Regs r;
  r.ax = 0x1A00;
  r.dx = Near(s.dta);
  Int21(&r);

  SplitTail();

  // The platform's text services start in an 80-column text mode: a
  // 40-column one would split every row of the 80-column layout, and
  // graphics show no text buffer. A monochrome adapter has only mode 7.
  const uint8_t mode = GetVideoMode();
  if (mode != 2 && mode != 3 && mode != 7) {
    const bool mono = (Peek8(kBiosData, kBiosEquipment) & 0x30) == 0x30;
    SetTextMode(mono ? 7 : 3);
  }
}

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

DosError DosPlatform::GetCurrentDir(Str255* path) {
  Regs r;
  r.ax = 0x1900;
  Int21(&r);
  const auto drive = static_cast<uint8_t>(r.ax);
  r = Regs();
  r.ax = 0x4700;
  r.dx = 0;
  r.si = Near(s.path);
  Int21(&r);
  if (r.carry) return r.ax;
  path->Clear();
  path->Append(static_cast<char>('A' + drive));
  path->Append(":\\");
  for (uint16_t i = 0; i < 64 && s.path[i] != '\0'; ++i) path->Append(s.path[i]);
  return platform::kOk;
}

DosError DosPlatform::ChangeDir(const Str255& path) {
  if (path.Length() >= 2 && path.At(1) == ':') {
    const auto drive = static_cast<uint8_t>(UpperLetter(path.At(0)) - 'A');
    Regs r;
    r.ax = 0x0E00;
    r.dx = drive;
    Int21(&r);
    r = Regs();
    r.ax = 0x1900;
    Int21(&r);
    if (static_cast<uint8_t>(r.ax) != drive) return platform::kInvalidDrive;
  }
  Regs r;
  return PathCall(0x3B00, path, &r);
}

DosError DosPlatform::MakeDir(const Str255& path) {
  // DOS makes no directory of a name no DOS file can have; an emulator
  // that maps a host folder may, so it is never asked to.
  for (uint8_t i = 0; i < path.Length(); ++i) {
    if (ForbiddenInName(path.Byte(i))) return platform::kPathNotFound;
  }
  uint8_t attr = 0;
  if (GetAttributes(path, &attr) == platform::kOk && (attr & platform::kAttrSystem) != 0) {
    return platform::kAccessDenied;  // a device
  }
  Regs r;
  return PathCall(0x3900, path, &r);
}

DosError DosPlatform::RemoveDir(const Str255& path) {
  Regs r;
  return PathCall(0x3A00, path, &r);
}

DosError DosPlatform::GetAttributes(const Str255& path, uint8_t* attr) {
  *attr = 0;
  Regs r;
  const DosError err = PathCall(0x4300, path, &r);
  if (err == platform::kOk) {
    *attr = static_cast<uint8_t>(r.cx);
    return err;
  }
  // A drive's root has no directory entry to hold attributes, and FAT
  // drives refuse the question for it (a folder drive answers): C:\, C:
  // and \ are directories wherever DOS can name them.
  if (TrueName(s.path, s.path2) && s.path2[2] == '\\' && s.path2[3] == '\0') {
    *attr = platform::kAttrDirectory;
    return platform::kOk;
  }
  if (err != platform::kFileNotFound) return err;
  // A device (CON, NUL.TFL ...) has no directory entry, yet opens: it is a
  // system entry, never a file of ours.
  Regs o;
  PathCall(0x3D00, path, &o);
  if (o.carry) return err;
  const bool device = IsDevice(static_cast<platform::FileHandle>(o.ax));
  Close(static_cast<platform::FileHandle>(o.ax));
  if (!device) return err;
  *attr = platform::kAttrSystem;
  return platform::kOk;
}

DosError DosPlatform::FindFirst(const Str255& mask, uint8_t attr_mask, platform::FindEntry* entry) {
  Regs r;
  r.cx = attr_mask;
  PathCall(0x4E00, mask, &r);
  return FindResult(r, entry);
}

DosError DosPlatform::FindNext(platform::FindEntry* entry) {
  Regs r;
  r.ax = 0x4F00;
  Int21(&r);
  return FindResult(r, entry);
}

DosError DosPlatform::FullPath(const Str255& path, Str255* full) {
  const bool drive_given = path.Length() >= 2 && path.At(1) == ':';
  AsciiZ(path, s.path);
  // Some DOS versions refuse a drive letter alone; "D:." is the same place.
  if (drive_given && path.Length() == 2) {
    s.path[2] = '.';
    s.path[3] = '\0';
  }
  Regs r;
  r.ax = 0x6000;
  r.si = Near(s.path);
  r.di = Near(s.path2);
  Int21(&r);
  if (r.carry) {
    // DOS says "path not found" for a drive that is not there too; the
    // caller tells the two apart.
    if (drive_given) {
      Regs d;
      d.ax = 0x4700;
      d.dx = static_cast<uint8_t>((path.Byte(0) | 0x20) - 'a' + 1);
      d.si = Near(s.path2);
      Int21(&d);
      if (d.carry && d.ax == platform::kInvalidDrive) return platform::kInvalidDrive;
    }
    return r.ax;
  }
  full->Clear();
  for (uint16_t i = 0; i < 128 && s.path2[i] != '\0'; ++i) full->Append(s.path2[i]);
  return platform::kOk;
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

uint8_t DosPlatform::ArgCount() { return s.arg_count; }

bool DosPlatform::Arg(uint8_t index, Str255* text) {
  text->Clear();
  if (index == 0) {
    OwnPath(text);
  } else if (index <= s.arg_count) {
    text->Assign(s.tail + s.arg_start[index - 1], s.arg_length[index - 1]);
  }
  // The command tail holds at most 126 characters: every argument fits.
  return true;
}

void* DosPlatform::Allocate(uint16_t size) {
  const uint32_t start = HeapStart() + s.heap_used;
  const uint32_t limit = 0x10000u - Near(__stack_reserve);
  if (start + size > limit) return nullptr;
  s.heap_used = static_cast<uint16_t>(s.heap_used + size);
  if (s.heap_used > s.heap_peak) s.heap_peak = s.heap_used;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(start));
}

void DosPlatform::Free(void* block) {
  // One block at a time: giving it back empties the heap.
  if (block != nullptr) s.heap_used = static_cast<uint16_t>(Near(block) - HeapStart());
}

void DosPlatform::StdOut(const char* text, uint16_t count) {
  PlaceCursor();
  if (count == 0) return;
  Regs r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = count;
  r.dx = Near(text);
  Int21(&r);
}

void DosPlatform::Exit(uint8_t code) {
  PlaceCursor();
#ifdef MORVANE_MEASURE_STACK
  ReportStack();
#endif
#ifdef MORVANE_COUNT_CALLS
  ReportCalls();
#endif
  RestoreVectors();
  Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  Int21(&r);
  __builtin_unreachable();
}

uint8_t DosPlatform::GetVideoMode() {
  Regs r;
  r.ax = 0x0F00;
  Int10(&r);
  return static_cast<uint8_t>(r.ax);
}

void DosPlatform::SelectDisplayPage(uint8_t page) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x0500 | page);
  Int10(&r);
}

void DosPlatform::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  // Placed when something can see it: the BIOS writes there, a key is
  // awaited, or the program ends. Each progress line moves it twice.
  s.cursor_wanted = static_cast<uint32_t>(0x1000000u | page << 16 | row << 8 | col);
}

void DosPlatform::GetCursor(uint8_t* col, uint8_t* row) {
  PlaceCursor();
  Regs r;
  r.ax = 0x0300;
  r.bx = static_cast<uint16_t>(Peek8(kBiosData, kBiosActivePage) << 8);
  Int10(&r);
  *col = static_cast<uint8_t>(r.dx);
  *row = static_cast<uint8_t>(r.dx >> 8);
}

void DosPlatform::SetTextMode(uint8_t mode) {
  // The mode's reset homes the cursor.
  s.cursor_wanted = 0;
  // Text modes only: 0 to 3 and 7 as asked, anything else is 80x25 colour.
  if (mode > 3 && mode != 7) mode = 3;
  Regs r;
  r.ax = mode;
  Int10(&r);
}

platform::KeyStatus DosPlatform::GetKey(uint8_t* code) {
  PlaceCursor();
  if (s.held_scan != 0) {
    *code = static_cast<uint8_t>(s.held_scan);
    s.held_scan = 0;
    return platform::KeyStatus::kKey;
  }
  const uint16_t key = Int16(0x0000, nullptr);
  if (g_break_noted != 0) {
    g_break_noted = 0;
    // The keys typed before the break go with it.
    bool empty = false;
    for (;;) {
      Int16(0x0100, &empty);
      if (empty) break;
      Int16(0x0000, nullptr);
    }
    *code = 0;
    return platform::KeyStatus::kBreak;
  }
  *code = static_cast<uint8_t>(key);
  if (*code == 0) s.held_scan = static_cast<uint16_t>(0x100 | key >> 8);
  return platform::KeyStatus::kKey;
}

bool DosPlatform::KeyWaiting() {
  if (s.held_scan != 0) return true;
  bool empty = false;
  Int16(0x0100, &empty);
  return !empty;
}

bool DosPlatform::BreakPending() {
  if (g_break_noted == 0) return false;
  g_break_noted = 0;
  // The BIOS put a keystroke of code 0 for the break in its buffer; that
  // one goes, the keys typed after it stay for the next program.
  bool empty = false;
  if (Int16(0x0100, &empty) == 0 && !empty) Int16(0x0000, nullptr);
  return true;
}

void DosPlatform::Teletype(const char* text, uint16_t count) {
  PlaceCursor();
  for (uint16_t i = 0; i < count; ++i) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(text[i]));
    r.bx = 0;
    Int10(&r);
  }
}

}  // namespace dos
