// Host view, entries: what a host entry is in DOS terms. A directory is a
// directory, a regular file a file, anything else (a device, a FIFO, a
// socket, a link that leads nowhere) a system entry that is never opened;
// a file its owner may not write is read-only, for root too; a name with a
// leading dot is hidden. Host failures become DOS error numbers through one
// table.
#include <errno.h>
#include <sys/stat.h>

#include "platform/hostview/internal.h"

namespace hostview {

unsigned char EntryType(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  if (S_ISFIFO(st.st_mode)) return DT_FIFO;
  if (S_ISSOCK(st.st_mode)) return DT_SOCK;
  if (S_ISCHR(st.st_mode)) return DT_CHR;
  if (S_ISBLK(st.st_mode)) return DT_BLK;
  return DT_UNKNOWN;
}

bool DiskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

uint8_t AttrOf(const struct stat& st, bool hidden) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= platform::kAttrDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    attr |= platform::kAttrSystem;
  }
  if ((st.st_mode & S_IWUSR) == 0) attr |= platform::kAttrReadOnly;
  if (hidden) attr |= platform::kAttrHidden;
  return attr;
}

bool HostAttributes(const std::string& host, bool hidden, uint8_t* attr, uint32_t* size, int* err) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    *err = errno;
    if (errno != ENOENT) return false;
    if (lstat(host.c_str(), &st) != 0) {
      *err = errno;
      return false;
    }
    *attr = static_cast<uint8_t>(platform::kAttrSystem | (hidden ? platform::kAttrHidden : 0));
    if (size != nullptr) *size = 0;
    return true;
  }
  *attr = AttrOf(st, hidden);
  if (size != nullptr) {
    *size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  }
  return true;
}

bool WritableRegular(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

DosError HostView::MapErrno(int err) {
  static const struct {
    int err;
    DosError dos;
  } kTable[] = {
      {ENOENT, platform::kFileNotFound},       {ENOTDIR, platform::kPathNotFound},
      {ENAMETOOLONG, platform::kPathNotFound}, {ELOOP, platform::kPathNotFound},
      {EMFILE, platform::kTooManyOpenFiles},   {ENFILE, platform::kTooManyOpenFiles},
      {EACCES, platform::kAccessDenied},       {EPERM, platform::kAccessDenied},
      {EROFS, platform::kAccessDenied},        {EISDIR, platform::kAccessDenied},
      {ETXTBSY, platform::kAccessDenied},      {ENOTEMPTY, platform::kAccessDenied},
      {ENXIO, platform::kAccessDenied},        {EBADF, platform::kInvalidHandle},
      {ENOMEM, platform::kInsufficientMemory}, {EXDEV, platform::kNotSameDevice},
      {ENOSPC, platform::kDiskFull},           {EDQUOT, platform::kDiskFull},
      {EEXIST, platform::kFileExists},
  };
  for (const auto& row : kTable) {
    if (row.err == err) return row.dos;
  }
  return platform::kGeneralFailure;
}

}  // namespace hostview
