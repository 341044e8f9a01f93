// The DOS backend's run: the vectors it takes over and gives back, the
// command tail and the program's own path, the heap, standard output and the
// exit, the BIOS video and keys. Files are dos_files.cpp's, directories and
// paths dos_dirs.cpp's; the state they share is in dos_state.h.
#include "platform/dos/dos_platform.h"

#include "platform/dos/dos_state.h"
#include "util/dos_rules.h"
#include "util/strings.h"

// Set by the INT 1Bh handler (start.S).
extern "C" volatile uint8_t g_break_noted;
volatile uint8_t g_break_noted = 0;

extern "C" void BreakHandler();
extern "C" void CtrlCHandler();
extern "C" void CriticalHandler();

// From the linker script: where the heap starts, and the room kept for the
// stack below the top of the segment. Named as the linker names its own
// symbols, clear of every name of the program.
extern "C" char __heap_start[];     // NOLINT(bugprone-reserved-identifier)
extern "C" char __stack_reserve[];  // NOLINT(bugprone-reserved-identifier)

namespace dos {

State s;

namespace {

uint16_t HeapStart() { return Near(__heap_start); }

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

#if defined(MORVANE_MEASURE_STACK) || defined(MORVANE_COUNT_CALLS)
// The measuring builds' report files, made and written with plain calls
// that no count sees.
uint16_t ReportCreate(const char* name) {
  Regs r;
  r.ax = 0x3C00;
  r.dx = Near(name);
  Int21(&r);
  return r.carry ? 0 : r.ax;
}

void ReportWrite(uint16_t h, const char* text, uint16_t n) {
  Regs r;
  r.ax = 0x4000;
  r.bx = h;
  r.cx = n;
  r.dx = Near(text);
  Int21(&r);
}

void ReportClose(uint16_t h) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = h;
  Int21(&r);
}

#endif

#ifdef MORVANE_MEASURE_STACK
// The deepest the stack went: the start-up code filled everything between
// the heap and the stack with 0x5A. Written to MVSTACK.TXT in the current
// directory, as the number of bytes.
void ReportStack() {
  const volatile char* at = __heap_start + s.heap_peak;
  while (Near(at) < 0xFFF0 && *at == 0x5A) ++at;
  char text[16];
  uint8_t n = FormatInt(static_cast<int32_t>(0x10000u - Near(at)), text);
  text[n++] = '\r';
  text[n++] = '\n';
  const uint16_t h = ReportCreate("MVSTACK.TXT");
  if (h == 0) return;
  ReportWrite(h, text, n);
  ReportClose(h);
}
#endif

#ifdef MORVANE_COUNT_CALLS
// Written to MVCALLS.TXT in the current directory at exit: one line for
// each function called, its number in hexadecimal and the count in decimal;
// the calls that write the file are not counted.
void ReportCalls() {
  static uint16_t counts[256];
  for (uint16_t i = 0; i < 256; ++i) counts[i] = g_dos_calls[i];
  const uint16_t h = ReportCreate("MVCALLS.TXT");
  if (h == 0) return;
  for (uint16_t f = 0; f < 256; ++f) {
    if (counts[f] == 0) continue;
    char text[16];
    uint8_t n = 0;
    text[n++] = HexDigit(static_cast<uint16_t>(f >> 4));
    text[n++] = HexDigit(f);
    text[n++] = ' ';
    n = static_cast<uint8_t>(n + FormatInt(counts[f], text + n));
    text[n++] = '\r';
    text[n++] = '\n';
    ReportWrite(h, text, n);
  }
  ReportClose(h);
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
  void* const block = __heap_start + s.heap_used;
  s.heap_used = static_cast<uint16_t>(s.heap_used + size);
  if (s.heap_used > s.heap_peak) s.heap_peak = s.heap_used;
  return block;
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
