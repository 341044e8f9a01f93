// MVCOPY.COM MASK TARGET: what COPY /B does, as a DOS program: every file
// the mask finds is read whole into a 20,000-byte buffer and written out,
// into the one file TARGET (concatenated, in the order DOS lists them) or,
// when TARGET ends in a backslash, into a file of the same name in that
// directory. The benchmark's floor of copying inside DOS: DOSBox's own COPY
// runs outside the emulated machine, where the BIOS clock does not move.
#include <stdint.h>

#include "platform/dos/bios.h"

using dos::Int21;
using dos::Near;
using dos::Regs;

namespace {

uint8_t buffer[20000];
uint8_t dta[44];
char mask[128];
char target[128];
char source[160];
char out[160];

[[noreturn]] void Quit(uint8_t code) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  Int21(&r);
  __builtin_unreachable();
}

uint16_t Call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  Int21(&r);
  if (r.carry) Quit(static_cast<uint8_t>(r.ax));
  return r.ax;
}

// The directory part of the mask, then `name`.
void Beside(const char* path, const char* name, char* into) {
  uint16_t cut = 0;
  uint16_t n = 0;
  for (; path[n] != '\0'; ++n) {
    if (path[n] == '\\' || path[n] == ':') cut = static_cast<uint16_t>(n + 1);
  }
  n = 0;
  for (uint16_t i = 0; i < cut; ++i) into[n++] = path[i];
  for (uint16_t i = 0; name[i] != '\0'; ++i) into[n++] = name[i];
  into[n] = '\0';
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  // Two words from the command tail.
  const uint8_t length = dos::Peek8(dos::CodeSegment(), dos::kPspTail);
  char* words[2] = {mask, target};
  uint8_t w = 0;
  uint8_t k = 0;
  for (uint8_t i = 0; i < length && w < 2; ++i) {
    const char c = static_cast<char>(dos::Peek8(dos::CodeSegment(), dos::kPspTail + 1 + i));
    if (c == ' ' || c == '\r') {
      if (k > 0) words[w++][k] = '\0';
      k = 0;
      continue;
    }
    if (k < 127) words[w][k++] = c;
  }
  if (w < 2 && k > 0) words[w++][k] = '\0';
  if (w < 2) Quit(1);
  uint16_t tlen = 0;
  while (target[tlen] != '\0') ++tlen;
  const bool into_dir = tlen > 0 && target[tlen - 1] == '\\';

  Call(0x1A00, 0, 0, Near(dta));
  uint16_t one = 0;
  if (!into_dir) one = Call(0x3C00, 0, 0, Near(target));
  Regs r;
  r.ax = 0x4E00;
  r.cx = 0;
  r.dx = Near(mask);
  Int21(&r);
  while (!r.carry) {
    const char* name = reinterpret_cast<const char*>(dta + 0x1E);
    Beside(mask, name, source);
    const uint16_t in = Call(0x3D00, 0, 0, Near(source));
    uint16_t to = one;
    if (into_dir) {
      Beside(target, name, out);
      to = Call(0x3C00, 0, 0, Near(out));
    }
    for (;;) {
      const uint16_t got = Call(0x3F00, in, sizeof buffer, Near(buffer));
      if (got == 0) break;
      Call(0x4000, to, got, Near(buffer));
    }
    Call(0x3E00, in, 0, 0);
    if (into_dir) Call(0x3E00, to, 0, 0);
    r = Regs();
    r.ax = 0x4F00;
    Int21(&r);
  }
  if (!into_dir) Call(0x3E00, one, 0, 0);
  Quit(0);
}
