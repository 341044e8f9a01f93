// The machine underneath a .COM program of this project: software
// interrupts into DOS and the BIOS, and memory outside the program's own
// segment. The compiled code runs with CS = DS = ES = SS; FS is free and
// serves for every far access.
#ifndef MORVANE_PLATFORM_DOS_BIOS_H
#define MORVANE_PLATFORM_DOS_BIOS_H

#include <stddef.h>
#include <stdint.h>

namespace dos {

// Registers in and out of an interrupt; `carry` is the flag after it, DOS's
// sign of failure (AX then holds the error number).
struct Regs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  bool carry = false;
};

// The offset of an object of the program's segment.
inline uint16_t Near(const volatile void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

#ifdef MORVANE_COUNT_CALLS
// The DOS calls the program made, by function number (MVCALLS.COM).
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers): a declaration only
extern "C" uint16_t g_dos_calls[256];
#endif

[[gnu::always_inline]] inline void Int21(Regs* r) {
#ifdef MORVANE_COUNT_CALLS
  ++g_dos_calls[r->ax >> 8];
#endif
  asm volatile("int $0x21"
               : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "+S"(r->si), "+D"(r->di),
                 "=@ccc"(r->carry)
               :
               : "memory", "cc");
}

// Some BIOSes lose BP in their video services; it is kept here.
[[gnu::always_inline]] inline void Int10(Regs* r) {
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "+S"(r->si), "+D"(r->di)
               :
               : "memory", "cc");
}

// INT 16h; `zero` is the zero flag after it (no key waiting, for AH=01h).
[[gnu::always_inline]] inline uint16_t Int16(uint16_t ax, bool* zero) {
  bool z;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(z) : : "memory", "cc");
  if (zero != nullptr) *zero = z;
  return ax;
}

inline uint16_t CodeSegment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// An interrupt vector as DOS keeps it.
struct Vector {
  uint16_t offset = 0;
  uint16_t segment = 0;
};

inline Vector GetVector(uint8_t number) {
  Vector v;
  uint16_t ax = static_cast<uint16_t>(0x3500 | number);
  // DOS answers in ES:BX; the compiled code relies on ES = DS.
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
               : "+a"(ax), "=r"(v.segment), "=b"(v.offset)
               :
               : "memory", "cc");
  return v;
}

inline void SetVector(uint8_t number, Vector v) {
  const uint16_t ax = static_cast<uint16_t>(0x2500 | number);
  asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(ax), "r"(v.segment), "d"(v.offset)
               : "memory", "cc");
}

inline uint8_t Peek8(uint16_t segment, uint16_t offset) {
  uint8_t v;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(v)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return v;
}

inline uint16_t Peek16(uint16_t segment, uint16_t offset) {
  uint16_t v;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(v)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return v;
}

inline void Poke16(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

// `count` words of `value` from segment:offset up.
inline void FillWords(uint16_t segment, uint16_t offset, uint16_t count, uint16_t value) {
  asm volatile("pushw %%es\n\tmovw %3, %%es\n\trep stosw\n\tpopw %%es"
               : "+D"(offset), "+c"(count)
               : "a"(value), "r"(segment)
               : "memory");
}

// `count` characters from `chars` (in the program's segment) as cells on
// `attr` from segment:offset up.
inline void StoreText(uint16_t segment, uint16_t offset, uint8_t attr, const uint8_t* chars,
                      uint16_t count) {
  if (count == 0) return;
  uint16_t si = Near(chars);
  auto cell = static_cast<uint16_t>(attr << 8);
  asm volatile(
      "pushw %%es\n\tmovw %4, %%es\n\t"
      "1:\n\tlodsb\n\tstosw\n\tloop 1b\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(si), "+c"(count), "+a"(cell)
      : "r"(segment)
      : "memory");
}

// `count` words from `from` to `to` within one segment, ascending.
inline void MoveWords(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %3, %%ds\n\tmovw %3, %%es\n\trep movsw\n\t"
      "popw %%es\n\tpopw %%ds"
      : "+D"(to), "+S"(from), "+c"(count)
      : "a"(segment)
      : "memory");
}

// `count` bytes from segment:offset into the program's own memory.
inline void CopyIn(void* to, uint16_t segment, uint16_t offset, uint16_t count) {
  uint16_t di = Near(to);
  asm volatile("pushw %%ds\n\tmovw %3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(di), "+S"(offset), "+c"(count)
               : "a"(segment)
               : "memory");
}

// The program's segment prefix.
constexpr uint16_t kPspTopSegment = 0x02;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspTail = 0x80;

// The BIOS data area.
constexpr uint16_t kBiosData = 0x40;
// Bits 4-5 of the equipment word: the display at start, 11 for monochrome.
constexpr uint16_t kBiosEquipment = 0x10;
constexpr uint16_t kBiosVideoMode = 0x49;
constexpr uint16_t kBiosActivePage = 0x62;
constexpr uint16_t kBiosTicks = 0x6C;
constexpr uint16_t kBiosKeyHead = 0x1A;
constexpr uint16_t kBiosKeyTail = 0x1C;
constexpr uint16_t kBiosKeyStart = 0x80;
constexpr uint16_t kBiosKeyEnd = 0x82;

}  // namespace dos

#endif  // MORVANE_PLATFORM_DOS_BIOS_H
