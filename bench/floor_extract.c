/* The floor of extraction: only the system calls unpacking a TFL library
 * into a new directory needs. The header and index come in with one read;
 * then each member costs one read of its bytes, one open of a new file
 * relative to the directory, one write and one close. With "over", over the
 * files a run before left there: each member is written beside its old file
 * under a new name (its base and ".$$0") and renamed over it, so that a
 * failed write never costs the old file.
 *
 *   floor_extract LIB DIR [over]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char head[75 + 19 * 255];
static char buffer[20000];

static int fail(const char *what) {
  perror(what);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "over") == 0)) {
    fprintf(stderr, "usage: floor_extract LIB DIR [over]\n");
    return 2;
  }
  const int over = argc == 4;
  const int lib = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (lib < 0) return fail(argv[1]);
  const ssize_t got = read(lib, head, sizeof head);
  if (got < 75) return fail(argv[1]);
  const unsigned count = head[0];
  if ((size_t)got < 75 + 19 * (size_t)count) return fail(argv[1]);
  if (mkdir(argv[2], 0777) != 0 && errno != EEXIST) return fail(argv[2]);
  const int dir = open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(argv[2]);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *e = head + 75 + 19 * i;
    char name[13];
    const unsigned length = e[0] > 12 ? 12 : e[0];
    memcpy(name, e + 1, length);
    name[length] = '\0';
    const long offset = (long)((unsigned long)e[13] | (unsigned long)e[14] << 8 |
                               (unsigned long)e[15] << 16 | (unsigned long)e[16] << 24);
    size_t size = (size_t)(e[17] | e[18] << 8);
    if (size > sizeof buffer) size = sizeof buffer;
    const ssize_t n = pread(lib, buffer, size, offset);
    if (n < 0) return fail(argv[1]);
    char side[13];
    const char *dot = strchr(name, '.');
    const size_t base = dot != NULL ? (size_t)(dot - name) : strlen(name);
    memcpy(side, name, base);
    memcpy(side + base, ".$$0", 5);
    const char *made = over ? side : name;
    const int out = openat(dir, made, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return fail(made);
    if (write(out, buffer, (size_t)n) != n) return fail(made);
    close(out);
    if (over && renameat(dir, side, dir, name) != 0) return fail(name);
  }
  return 0;
}
