// MVRUN.COM JOBFILE: runs one program inside DOS as a job file says (a
// scenario of the conformance tests, a step of scripts/dos.sh, a timed run
// of the DOS benchmark).
//
// The job file holds, one per line: the program to run (a full path), the
// directory to run it in, its command tail, the keys to type, and options.
// Keys are hexadecimal BIOS keystrokes (scan code high, character low,
// "1C0D" for Enter) separated by blanks, or BRK for Ctrl-Break; they are
// put into the BIOS keyboard buffer one at a time whenever the program asks
// the BIOS for a key and the buffer is empty, so that any number can be
// typed though the buffer holds 15. Options, separated by blanks: "mem=N"
// leaves the program only N paragraphs of memory; "files=N" hands the
// program N more open handles (the job file's, inherited), so that it has
// that many fewer of the 20 a program gets (this runner's own table grows
// first, so that it keeps a handle for loading the program); "keyboard"
// leaves the keys to the person at the keyboard (no key is typed, and none
// runs out); "mode=N" starts it in video mode N (decimal); "break=N" plays
// a Ctrl-Break right before the program's N-th write to a file; "prof" samples
// where its time goes (NAME.PRF, a count per 16 bytes of its segment, and
// NAME.PRO, the samples elsewhere).
//
// Beside the job file (same name) it writes NAME.RC, the exit code as
// decimal text; NAME.SCR, the 4,000 bytes of the text page as the program
// left it; NAME.COL, the columns of the video mode it left; NAME.TIK, the
// BIOS ticks (18.2 a second) the run took, with four decimals read from
// the timer chip (a tick is 65,536 of its counts).
#include <stdint.h>

#include "platform/dos/bios.h"

using dos::Int21;
using dos::Near;
using dos::Regs;

// Shared with the INT 16h hook (mvrun_hook.S).
extern "C" {
uint16_t g_keys[512];
uint16_t g_key_count;
uint16_t g_key_next;
// Set by the hook when the program waited for a key after the last one.
[[gnu::used]] uint8_t g_ran_dry;
dos::Vector g_old_int16;
// Named only inside the assembly of Exec.
[[gnu::used]] uint16_t g_saved_sp;
[[gnu::used]] uint16_t g_saved_ss;
void KeyHook();
// The sampling profiler (mvrun_hook.S).
uint16_t g_prof[4096];
uint32_t g_prof_other;
uint16_t g_prof_cs;
uint16_t g_prof_chain;
dos::Vector g_old_int08;
void TimerHook();
// The INT 21h hook of "break=N" (mvrun_hook.S): the writes to a file still
// to come before the break, 0 for none.
uint16_t g_break_writes;
dos::Vector g_old_int21;
void DosHook();
}

namespace {

constexpr uint16_t kBreakKey = 0xFFFF;
// The BIOS data area's count of text columns.
constexpr uint16_t kBiosColumns = 0x4A;

char job[4096];
char line[6][2048];
char out_name[80];
uint8_t screen[4000];

struct ExecBlock {
  uint16_t environment;
  uint16_t tail_offset;
  uint16_t tail_segment;
  uint16_t fcb1_offset;
  uint16_t fcb1_segment;
  uint16_t fcb2_offset;
  uint16_t fcb2_segment;
};
ExecBlock block;
char tail[130];

void Print(const char* text) {
  uint16_t n = 0;
  while (text[n] != '\0') ++n;
  Regs r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = n;
  r.dx = Near(text);
  Int21(&r);
}

[[noreturn]] void Quit(uint8_t code) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  Int21(&r);
  __builtin_unreachable();
}

[[noreturn]] void Fail(const char* what) {
  Print("MVRUN: ");
  Print(what);
  Print("\r\n");
  Quit(1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint16_t ReadJob(const char* name) {
  Regs r;
  r.ax = 0x3D00;
  r.dx = Near(name);
  Int21(&r);
  if (r.carry) Fail("cannot open the job file");
  const uint16_t h = r.ax;
  r = Regs();
  r.ax = 0x3F00;
  r.bx = h;
  r.cx = sizeof job - 1;
  r.dx = Near(job);
  Int21(&r);
  if (r.carry) Fail("cannot read the job file");
  const uint16_t n = r.ax;
  r = Regs();
  r.ax = 0x3E00;
  r.bx = h;
  Int21(&r);
  return n;
}

void SplitLines(uint16_t n) {
  uint16_t at = 0;
  for (auto& l : line) {
    uint16_t k = 0;
    while (at < n && job[at] != '\n') {
      if (job[at] != '\r' && k < sizeof l - 1) l[k++] = job[at];
      ++at;
    }
    l[k] = '\0';
    if (at < n) ++at;
  }
}

void ParseKeys(const char* text) {
  g_key_count = 0;
  uint16_t i = 0;
  while (text[i] != '\0') {
    while (text[i] == ' ') ++i;
    if (text[i] == '\0') break;
    if (text[i] == 'B' && text[i + 1] == 'R' && text[i + 2] == 'K') {
      g_keys[g_key_count++] = kBreakKey;
      i = static_cast<uint16_t>(i + 3);
      continue;
    }
    uint16_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = HexDigit(text[i]);
      if (d < 0) Fail("bad key");
      v = static_cast<uint16_t>(v << 4 | d);
      ++i;
    }
    if (g_key_count == sizeof g_keys / sizeof g_keys[0]) Fail("too many keys");
    g_keys[g_key_count++] = v;
  }
  g_key_next = 0;
}

// The text after `prefix` when `text` begins with it; null otherwise.
uint16_t Number(const char* text) {
  uint16_t v = 0;
  while (*text >= '0' && *text <= '9') v = static_cast<uint16_t>(v * 10 + (*text++ - '0'));
  return v;
}

// The text behind "name" in the options line, or null when it is not there.
const char* Option(const char* name) {
  for (const char* at = line[4]; *at != '\0';) {
    while (*at == ' ') ++at;
    const char* n = name;
    const char* p = at;
    while (*n != '\0' && *p == *n) {
      ++n;
      ++p;
    }
    if (*n == '\0' && (*p == '\0' || *p == ' ' || p[-1] == '=')) return p;
    while (*at != '\0' && *at != ' ') ++at;
  }
  return nullptr;
}

void ChangeDir(const char* dir) {
  Regs r;
  if (dir[0] != '\0' && dir[1] == ':') {
    r.ax = 0x0E00;
    r.dx = static_cast<uint16_t>((dir[0] | 0x20) - 'a');
    Int21(&r);
  }
  r = Regs();
  r.ax = 0x3B00;
  r.dx = Near(dir);
  Int21(&r);
  if (r.carry) Fail("cannot enter the directory");
}

// The job's name with another extension.
const char* OutName(const char* job_name, const char* ext) {
  uint16_t dot = 0;
  uint16_t n = 0;
  while (job_name[n] != '\0' && n < sizeof out_name - 5) {
    out_name[n] = job_name[n];
    if (job_name[n] == '.') dot = n;
    if (job_name[n] == '\\') dot = 0;
    ++n;
  }
  if (dot != 0) n = dot;
  out_name[n++] = '.';
  for (uint16_t k = 0; ext[k] != '\0'; ++k) out_name[n++] = ext[k];
  out_name[n] = '\0';
  return out_name;
}

void WriteOut(const char* name, const void* bytes, uint16_t count) {
  Regs r;
  r.ax = 0x3C00;
  r.dx = Near(name);
  Int21(&r);
  if (r.carry) Fail("cannot create an output file");
  const uint16_t h = r.ax;
  r = Regs();
  r.ax = 0x4000;
  r.bx = h;
  r.cx = count;
  r.dx = Near(bytes);
  Int21(&r);
  r = Regs();
  r.ax = 0x3E00;
  r.bx = h;
  Int21(&r);
}

// `v` in decimal, and `fraction` (of 65,536) as four decimals when asked.
void WriteNumber(const char* name, uint32_t v, int32_t fraction = -1) {
  char text[20];
  char digits[11];
  uint8_t d = 0;
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  uint8_t n = 0;
  while (d > 0) text[n++] = digits[--d];
  if (fraction >= 0) {
    text[n++] = '.';
    uint32_t f = static_cast<uint32_t>(fraction) * 10000u / 65536u;
    for (uint32_t unit = 1000; unit > 0; unit /= 10) {
      text[n++] = static_cast<char>('0' + f / unit % 10);
    }
  }
  text[n++] = '\r';
  text[n++] = '\n';
  WriteOut(name, text, n);
}

uint32_t Ticks() {
  return static_cast<uint32_t>(dos::Peek16(dos::kBiosData, dos::kBiosTicks)) |
         static_cast<uint32_t>(dos::Peek16(dos::kBiosData, dos::kBiosTicks + 2)) << 16;
}

uint8_t InPort(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

void OutPort(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }

// Timer 0 counting down once per tick (mode 2, the BIOS's divisor of
// 65,536), so that its count tells how far into the tick the clock is; the
// BIOS's own mode 3 sweeps the count twice a tick.
void SteadyTimer() {
  OutPort(0x43, 0x34);
  OutPort(0x40, 0);
  OutPort(0x40, 0);
}

// The clock in 65,536ths of a tick.
uint64_t Clock() {
  for (;;) {
    const uint32_t before = Ticks();
    OutPort(0x43, 0x00);  // latch timer 0
    const uint8_t lo = InPort(0x40);
    const uint8_t hi = InPort(0x40);
    if (Ticks() != before) continue;
    const uint32_t count = static_cast<uint32_t>(hi << 8 | lo);
    const uint32_t into = count == 0 ? 0 : 0x10000u - count;
    return static_cast<uint64_t>(before) << 16 | into;
  }
}

// INT 21h 4B00h. The child may leave any register changed, SS:SP included
// under old DOS versions.
bool Exec(const char* program) {
  uint16_t ax = 0x4B00;
  uint16_t dx = Near(program);
  uint16_t bx = Near(&block);
  bool failed;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %%sp, %%cs:g_saved_sp\n\t"
      "movw %%ss, %%cs:g_saved_ss\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:g_saved_ss, %%ss\n\t"
      "movw %%cs:g_saved_sp, %%sp\n\t"
      "sti\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(ax), "+d"(dx), "+b"(bx), "=@ccc"(failed)
      :
      : "ecx", "esi", "edi", "memory", "cc");
  return !failed;
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  // The command tail: the job file's name.
  char name[128];
  const uint8_t length = dos::Peek8(dos::CodeSegment(), dos::kPspTail);
  uint8_t n = 0;
  for (uint8_t i = 0; i < length && i < 127; ++i) {
    const char c = static_cast<char>(dos::Peek8(dos::CodeSegment(), dos::kPspTail + 1 + i));
    if (c == ' ' && n == 0) continue;
    if (c == ' ' || c == '\r') break;
    name[n++] = c;
  }
  name[n] = '\0';
  if (n == 0) Fail("usage: MVRUN JOBFILE");

  SplitLines(ReadJob(name));
  ParseKeys(line[3]);
  ChangeDir(line[1]);

  // The command tail of the program: length, text, CR.
  uint8_t t = 0;
  while (line[2][t] != '\0' && t < 126) {
    tail[1 + t] = line[2][t];
    ++t;
  }
  tail[0] = static_cast<char>(t);
  tail[1 + t] = '\r';
  const uint16_t cs = dos::CodeSegment();
  block.environment = 0;
  block.tail_offset = Near(tail);
  block.tail_segment = cs;
  // No file names for the FCBs: both point at a blank one in our PSP.
  block.fcb1_offset = 0x5C;
  block.fcb1_segment = cs;
  block.fcb2_offset = 0x6C;
  block.fcb2_segment = cs;

  // Keep this segment only; the program gets the rest.
  Regs r;
  r.ax = 0x4A00;
  r.bx = 0x1000;
  Int21(&r);
  if (r.carry) Fail("cannot shrink the memory block");

  uint16_t held = 0;
  if (const char* mem = Option("mem=")) {
    const uint16_t leave = Number(mem);
    r = Regs();
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    Int21(&r);
    const uint16_t largest = r.bx;
    if (largest > leave) {
      r = Regs();
      r.ax = 0x4800;
      r.bx = static_cast<uint16_t>(largest - leave);
      Int21(&r);
      if (!r.carry) held = r.ax;
    }
  }

  uint16_t taken[20];
  uint16_t taken_count = 0;
  if (const char* const files = Option("files=")) {
    const uint16_t want = Number(files);
    r = Regs();
    r.ax = 0x6700;
    r.bx = 40;
    Int21(&r);
    if (r.carry) Fail("cannot grow the handle table");
    while (taken_count < want && taken_count < 20) {
      r = Regs();
      r.ax = 0x3D00;
      r.dx = Near(name);
      Int21(&r);
      if (r.carry) break;
      taken[taken_count++] = r.ax;
    }
  }

  const bool typed = Option("keyboard") == nullptr;
  if (typed) {
    g_old_int16 = dos::GetVector(0x16);
    dos::Vector hook;
    hook.segment = cs;
    hook.offset = Near(reinterpret_cast<const void*>(&KeyHook));
    dos::SetVector(0x16, hook);
  }

  if (const char* mode = Option("mode=")) {
    Regs v;
    v.ax = Number(mode) & 0xFF;
    dos::Int10(&v);
  }
  const char* const break_at = Option("break=");
  if (break_at != nullptr) {
    g_break_writes = Number(break_at);
    g_old_int21 = dos::GetVector(0x21);
    dos::Vector hook;
    hook.segment = cs;
    hook.offset = Near(reinterpret_cast<const void*>(&DosHook));
    dos::SetVector(0x21, hook);
  }
  const bool profile = Option("prof") != nullptr;
  if (profile) {
    g_prof_chain = 256;
    g_old_int08 = dos::GetVector(0x08);
    dos::Vector timer;
    timer.segment = cs;
    timer.offset = Near(reinterpret_cast<const void*>(&TimerHook));
    asm volatile("cli");
    dos::SetVector(0x08, timer);
    OutPort(0x43, 0x34);
    OutPort(0x40, 0);
    OutPort(0x40, 1);
    asm volatile("sti");
  } else {
    SteadyTimer();
  }
  const uint64_t start = Clock();
  const bool ran = Exec(line[0]);
  const uint64_t stop = Clock();
  if (profile) {
    asm volatile("cli");
    SteadyTimer();
    dos::SetVector(0x08, g_old_int08);
    asm volatile("sti");
  }
  if (typed) dos::SetVector(0x16, g_old_int16);
  if (break_at != nullptr) dos::SetVector(0x21, g_old_int21);
  for (uint16_t i = 0; i < taken_count; ++i) {
    r = Regs();
    r.ax = 0x3E00;
    r.bx = taken[i];
    Int21(&r);
  }
  if (!ran) Fail("cannot run the program");

  // The page as the program left it, before anything else is written.
  const uint16_t segment = dos::Peek8(dos::kBiosData, dos::kBiosVideoMode) == 7 ? 0xB000 : 0xB800;
  dos::CopyIn(screen, segment, dos::Peek16(dos::kBiosData, 0x4E), sizeof screen);

  if (held != 0) {
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax)
                 : "r"(held)
                 : "memory", "cc");
  }

  r = Regs();
  r.ax = 0x4D00;
  Int21(&r);
  const uint8_t code = static_cast<uint8_t>(r.ax);

  WriteOut(OutName(name, "SCR"), screen, sizeof screen);
  // The columns of the mode the program left: the page holds the same
  // cells in a 40-column mode, where the screen splits every row.
  WriteNumber(OutName(name, "COL"), dos::Peek16(dos::kBiosData, kBiosColumns));
  const uint64_t took = stop - start;
  WriteNumber(OutName(name, "TIK"), static_cast<uint32_t>(took >> 16),
              static_cast<int32_t>(took & 0xFFFF));
  if (profile) {
    WriteOut(OutName(name, "PRF"), g_prof, sizeof g_prof);
    WriteNumber(OutName(name, "PRO"), g_prof_other);
  }
  // A scenario that gives too few keys: said beside the exit code.
  if (g_ran_dry != 0) WriteOut(OutName(name, "DRY"), "keys ran out\r\n", 14);
  WriteNumber(OutName(name, "RC"), code);
  Quit(0);
}
