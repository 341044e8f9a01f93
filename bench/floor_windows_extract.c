/* The floor of extraction on Windows: only the Win32 calls unpacking a TFL
 * library into a directory needs. The header and index come in with one
 * read; then each member costs one read of its bytes, one create of its
 * file, one write and one close. Built as MORVANE.EXE is (no C runtime,
 * kernel32 only), so that both start alike.
 *
 *   FLOORX LIB DIR
 */
#include <windows.h>

#include "floor_windows.h"

static unsigned char head[75 + 19 * 255];
static char buffer[20000];

void FloorEntry(void) {
  if (!Arguments()) ExitProcess(2);
  const HANDLE lib = CreateFileW(args[0], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
  if (lib == INVALID_HANDLE_VALUE) ExitProcess(1);
  DWORD got = 0;
  if (!ReadFile(lib, head, sizeof head, &got, NULL) || got < 75) ExitProcess(1);
  CreateDirectoryW(args[1], NULL);
  const unsigned count = head[0];
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *e = head + 75 + 19 * i;
    const DWORD offset = e[13] | e[14] << 8 | e[15] << 16 | (DWORD)e[16] << 24;
    const DWORD size = e[17] | e[18] << 8;
    wchar_t path[2 * MAX_PATH];
    int n = 0;
    for (const wchar_t *a = args[1]; *a; ++a) path[n++] = *a;
    path[n++] = L'\\';
    for (int k = 0; k < e[0] && k < 12; ++k) path[n++] = e[1 + k];
    path[n] = 0;
    if (SetFilePointer(lib, (LONG)offset, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      ExitProcess(1);
    }
    if (!ReadFile(lib, buffer, size, &got, NULL) || got != size) ExitProcess(1);
    const HANDLE out =
        CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) ExitProcess(1);
    DWORD written = 0;
    if (!WriteFile(out, buffer, size, &written, NULL) || written != size) ExitProcess(1);
    CloseHandle(out);
  }
  CloseHandle(lib);
  ExitProcess(0);
}
