// The DOS backend's inside: the state its files share, which lives in .bss,
// and the calls that the files part and the directories part both make.
// Nothing outside this folder includes it.
#ifndef MORVANE_PLATFORM_DOS_DOS_STATE_H
#define MORVANE_PLATFORM_DOS_DOS_STATE_H

#include <stdint.h>

#include "platform/dos/dos_platform.h"

namespace dos {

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

extern State s;  // NOLINT(bugprone-dynamic-static-initializers): a declaration only

// --- dos_files.cpp: the path calls both parts make.

const char* AsciiZ(const Str255& text, char* buffer);
platform::DosError PathCall(uint16_t ax, const Str255& path, Regs* r);
bool IsDevice(platform::FileHandle handle);
bool TrueName(const char* text, char* out);

}  // namespace dos

#endif  // MORVANE_PLATFORM_DOS_DOS_STATE_H
