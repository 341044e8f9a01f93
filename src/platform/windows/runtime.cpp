// What the compiler may call on its own in MORVANE.EXE, which links no C
// runtime: the four memory routines (built with -fno-builtin, so that the
// loops are not turned back into calls of themselves), and the entry of a
// pure virtual function, never reached: the backend implements the whole
// interface.
#include <stddef.h>
#include <windows.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  while (n-- > 0) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d <= s || d >= s + n) return memcpy(to, from, n);
  // The source lies below and overlaps: from the top down.
  while (n-- > 0) d[n] = s[n];
  return to;
}

void* memset(void* to, int value, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  while (n-- > 0) *d++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

// The name is the compiler's: it emits the call.
void __cxa_pure_virtual() { ExitProcess(255); }  // NOLINT(bugprone-reserved-identifier)

}  // extern "C"
