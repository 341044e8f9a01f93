/* The durable floor of creation: only the system calls packing a directory
 * into one file and putting it safely in place needs. Each file of DIR is
 * opened relative to the directory, read once and closed, and its bytes
 * written into a new file beside OUT; that file is flushed, renamed over
 * OUT, and the folder flushed so that the rename lasts.
 *
 *   floor_create DIR OUT
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char buffer[20000];

static int fail(const char *what) {
  perror(what);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_create DIR OUT\n");
    return 2;
  }
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.tmp", argv[2]);
  const int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return fail(temp);
  DIR *dir = opendir(argv[1]);
  if (dir == NULL) return fail(argv[1]);
  const int dfd = dirfd(dir);
  for (struct dirent *e; (e = readdir(dir)) != NULL;) {
    if (e->d_name[0] == '.') continue;
    const int in = openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(e->d_name);
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0) return fail(e->d_name);
    close(in);
    if (write(out, buffer, (size_t)n) != n) return fail(temp);
  }
  closedir(dir);
  if (fsync(out) != 0) return fail(temp);
  close(out);
  if (rename(temp, argv[2]) != 0) return fail(argv[2]);
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", argv[2]);
  char *slash = strrchr(folder, '/');
  if (slash == NULL) {
    strcpy(folder, ".");
  } else {
    *slash = '\0';
  }
  const int f = open(folder[0] ? folder : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0 || fsync(f) != 0) return fail(folder);
  close(f);
  return 0;
}
