// What the compiler may call on its own in freestanding code: the four
// memory routines, and the entry of a pure virtual function (never reached:
// every backend implements the whole interface).
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t n) {
  void* d = to;
  asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (d <= f || d >= f + n) return memcpy(to, from, n);
  // Overlapping with the source below: copy from the top down.
  d += n - 1;
  f += n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(f), "+c"(n) : : "memory");
  return to;
}

// Four bytes a step, then the rest: a slow machine pays for every step of a
// string instruction, and each run clears kilobytes of state.
void* memset(void* to, int value, size_t n) {
  void* d = to;
  size_t words = n >> 2;
  asm volatile("rep stosl\n\tmov %2, %%ecx\n\trep stosb"
               : "+D"(d), "+c"(words)
               : "r"(n & 3), "a"(static_cast<uint8_t>(value) * 0x01010101u)
               : "memory");
  return to;
}

// The processor's compare: each listed name is compared with an entry's.
int memcmp(const void* a, const void* b, size_t n) {
  if (n == 0) return 0;
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  asm("repe cmpsb" : "+S"(p), "+D"(q), "+c"(n) : : "memory", "cc");
  // Both stand behind the last pair compared, equal or the first unequal.
  return p[-1] - q[-1];
}

// The name is the compiler's: it emits the call.
void __cxa_pure_virtual() {  // NOLINT(bugprone-reserved-identifier)
  asm volatile("movw $0x4cff, %%ax\n\tint $0x21" : : : "memory");
  __builtin_unreachable();
}

}  // extern "C"
