/* The durable floor of creation on Windows: only the Win32 calls packing a
 * directory into one file and putting it safely in place needs. Each file
 * of DIR is opened, read once and closed, and its bytes written into a new
 * file beside OUT; that file is flushed and moved over OUT in one step that
 * is on the disk when it returns. Built as MORVANE.EXE is (no C runtime,
 * kernel32 only), so that both start alike.
 *
 *   FLOORC DIR OUT
 */
#include <windows.h>

#include "floor_windows.h"

static char buffer[20000];

static void Join(wchar_t *out, const wchar_t *a, const wchar_t *b) {
  while (*a) *out++ = *a++;
  while (*b) *out++ = *b++;
  *out = 0;
}

void FloorEntry(void) {
  if (!Arguments()) ExitProcess(2);
  wchar_t temp[MAX_PATH + 8];
  wchar_t mask[MAX_PATH + 8];
  wchar_t folder[MAX_PATH + 8];
  wchar_t path[2 * MAX_PATH];
  Join(temp, args[1], L".tmp");
  Join(mask, args[0], L"\\*");
  Join(folder, args[0], L"\\");
  const HANDLE out =
      CreateFileW(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) ExitProcess(1);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(mask, &found);
  if (search == INVALID_HANDLE_VALUE) ExitProcess(1);
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
    Join(path, folder, found.cFileName);
    const HANDLE in = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
    if (in == INVALID_HANDLE_VALUE) ExitProcess(1);
    DWORD n = 0;
    DWORD written = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &n, NULL)) ExitProcess(1);
    CloseHandle(in);
    if (!WriteFile(out, buffer, n, &written, NULL) || written != n) ExitProcess(1);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (!FlushFileBuffers(out)) ExitProcess(1);
  CloseHandle(out);
  if (!MoveFileExW(temp, args[1], MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ExitProcess(1);
  }
  ExitProcess(0);
}
