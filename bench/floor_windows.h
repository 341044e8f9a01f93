/* What the two Windows floors share: their two arguments, cut out of the
 * command line at blanks behind the program's own name. */
#ifndef MORVANE_BENCH_FLOOR_WINDOWS_H
#define MORVANE_BENCH_FLOOR_WINDOWS_H

#include <windows.h>

static wchar_t args[2][MAX_PATH];

static int Arguments(void) {
  const wchar_t *p = GetCommandLineW();
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && *p != L' ') ++p;
  }
  for (int i = 0; i < 2; ++i) {
    while (*p == L' ') ++p;
    int n = 0;
    while (*p && *p != L' ' && n + 1 < MAX_PATH) args[i][n++] = *p++;
    args[i][n] = 0;
    if (n == 0) return 0;
  }
  return 1;
}

#endif /* MORVANE_BENCH_FLOOR_WINDOWS_H */
