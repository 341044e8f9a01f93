// Host view, open files: DOS handles from 5 up over host descriptors, at
// most 1,000 at a time. A handle's position is kept here and a seek is no
// host call; small reads are served from a buffer filled a block at a time,
// so that reading a library's header and index field by field costs one
// host call per block. Writes are never held back: each reports its own
// failure, a full disk as a short count, at the step of the program that
// made it. Files are opened relative to a descriptor of their directory,
// kept open while the run works there; a system entry is never opened and a
// read-only file never opened for writing.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/hostview/internal.h"

namespace hostview {

namespace {

// DOS handles 0 to 4 belong to the standard devices; ours start above them.
constexpr int kFirstHandle = 5;
constexpr size_t kMaxHandles = 1000;

// The library's header and index are read a field at a time; reads below
// this size fill the handle's buffer, so that they cost one host call per
// buffer instead of one per field.
constexpr size_t kSmallTransfer = 512;
// Holds the header and index of the largest library (4,920 bytes) whole.
constexpr size_t kBufferSize = 8192;

ssize_t ReadAt(OpenFile* f, void* buffer, size_t count, off_t at) {
  const bool plain = at == f->host_pos;
  ssize_t n;
  do {
    n = plain ? read(f->fd, buffer, count) : pread(f->fd, buffer, count, at);
  } while (n < 0 && errno == EINTR);
  if (n > 0 && plain) f->host_pos += n;
  return n;
}

// Writes until done or the host refuses; 0 when every byte went out, else
// the errno (ENOSPC for a write that took nothing).
int WriteAt(OpenFile* f, const char* bytes, size_t count, off_t at, size_t* done) {
  *done = 0;
  while (*done < count) {
    const off_t where = at + static_cast<off_t>(*done);
    const bool plain = where == f->host_pos;
    const ssize_t n = plain ? write(f->fd, bytes + *done, count - *done)
                            : pwrite(f->fd, bytes + *done, count - *done, where);
    if (n > 0) {
      *done += static_cast<size_t>(n);
      if (plain) f->host_pos += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? errno : ENOSPC;
  }
  return 0;
}

char* BufferOf(OpenFile* f) {
  if (!f->buffer) f->buffer.reset(new char[kBufferSize]);
  return f->buffer.get();
}

void DropAhead(OpenFile* f) {
  f->ahead_len = 0;
  f->ahead_used = 0;
}

}  // namespace

bool OpenFile::Identify() {
  if (id_known) return true;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  id_known = true;
  return true;
}

OpenFiles::~OpenFiles() {
  for (OpenFile& f : files_) {
    if (f.fd >= 0) close(f.fd);
  }
}

OpenFile* OpenFiles::Get(FileHandle handle) {
  const int i = handle - kFirstHandle;
  if (i < 0 || static_cast<size_t>(i) >= files_.size() || files_[static_cast<size_t>(i)].fd < 0) {
    return nullptr;
  }
  return &files_[static_cast<size_t>(i)];
}

DosError OpenFiles::Add(int fd, bool writable, FileHandle* handle) {
  size_t i = 0;
  while (i < files_.size() && files_[i].fd >= 0) ++i;
  if (i == kMaxHandles) {
    close(fd);
    return platform::kTooManyOpenFiles;
  }
  if (i == files_.size()) files_.emplace_back();
  OpenFile& f = files_[i];
  f = OpenFile();
  f.fd = fd;
  f.writable = writable;
  *handle = static_cast<FileHandle>(kFirstHandle + static_cast<int>(i));
  return platform::kOk;
}

bool OpenFiles::Has(const struct stat& st, bool reading) {
  for (OpenFile& f : files_) {
    if (f.fd >= 0 && !(reading && f.writable) && f.Identify() && f.dev == st.st_dev &&
        f.ino == st.st_ino) {
      return true;
    }
  }
  return false;
}

int OpenFiles::Count() const {
  int n = 0;
  for (const OpenFile& f : files_) n += f.fd >= 0 ? 1 : 0;
  return n;
}

int DirFds::Get(const std::string& dir, int* err) {
  if (last_fd_ >= 0 && dir == last_dir_) return last_fd_;
  auto it = fds_.find(dir);
  if (it == fds_.end()) {
    // A run works in few directories; a table that grows past that is
    // some other use, and starts over.
    if (fds_.size() >= 16) CloseAll();
    const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *err = errno;
      return -1;
    }
    it = fds_.emplace(dir, fd).first;
  }
  last_dir_ = dir;
  last_fd_ = it->second;
  return last_fd_;
}

void DirFds::Drop(const std::string& dir) {
  auto it = fds_.find(dir);
  if (it == fds_.end()) return;
  if (it->second == last_fd_) last_fd_ = -1;
  close(it->second);
  fds_.erase(it);
}

void DirFds::CloseAll() {
  for (const auto& [dir, fd] : fds_) close(fd);
  fds_.clear();
  last_fd_ = -1;
}

int HostView::Impl::OpenIn(const Resolved& r, int flags) {
  int err = 0;
  const int dir = dir_fds.Get(ParentOf(r), &err);
  if (dir < 0) {
    errno = err;
    return -1;
  }
  return openat(dir, r.comps.back().c_str(), flags);
}

DosError HostView::Open(const Str255& path, platform::Access access, FileHandle* handle) {
  *handle = platform::kNoHandle;
  const std::string_view view = PathView(path);
  // DOS would open a device, or fail.
  if (NoDosName(LastComponent(view))) return platform::kAccessDenied;
  // A plain file the search returned is opened where the search found it;
  // if it has gone since, the walk below looks again.
  if (access == platform::Access::kRead) {
    const Search::Returned* found = impl_->search.Find(view);
    int err = 0;
    const int dir =
        found == nullptr || !found->plain ? -1 : impl_->dir_fds.Get(impl_->search.folder, &err);
    if (dir >= 0) {
      const int fd = openat(dir, found->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) return impl_->files.Add(fd, false, handle);
    }
  }
  const std::string text(view);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty() || (r.last_found && r.last_type == DT_DIR)) return platform::kAccessDenied;
  if (EndsInSeparator(text)) return platform::kPathNotFound;
  const bool write = access == platform::Access::kReadWrite;
  const int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = impl_->OpenIn(r, flags);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(text, &r)) {
    fd = impl_->OpenIn(r, flags);
  }
  if (fd < 0) return impl_->Failure(r, errno);
  // A plain file known from the listing needs no second look; anything else
  // (a link, a device, a FIFO) and every open for writing is checked, so that
  // system entries are never opened and read-only ones never written.
  if (write || !r.last_found || r.last_type != DT_REG) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int err = errno;
      close(fd);
      return MapErrno(err);
    }
    if (!S_ISREG(st.st_mode) || (write && !WritableRegular(st))) {
      close(fd);
      return platform::kAccessDenied;
    }
  }
  return impl_->files.Add(fd, write, handle);
}

DosError HostView::Read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got) {
  *got = 0;
  OpenFile* f = impl_->files.Get(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  if (count == 0) return platform::kOk;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  if (f->ahead_used < f->ahead_len) {
    done = std::min<size_t>(count, f->ahead_len - f->ahead_used);
    memcpy(out, f->buffer.get() + f->ahead_used, done);
    f->ahead_used += done;
    f->pos += static_cast<off_t>(done);
  }
  if (f->ahead_used == f->ahead_len) DropAhead(f);
  if (done < count) {
    // A small read fills the buffer; a large one goes straight to the caller.
    const bool small = count < kSmallTransfer;
    char* into = small ? BufferOf(f) : out + done;
    const ssize_t n = ReadAt(f, into, small ? kBufferSize : count - done, f->pos);
    if (n < 0) {
      // The bytes already handed over stand, as a host read would report them.
      if (done > 0) {
        *got = static_cast<uint16_t>(done);
        return platform::kOk;
      }
      return errno == EBADF ? platform::kAccessDenied : MapErrno(errno);
    }
    size_t taken = static_cast<size_t>(n);
    if (small) {
      taken = std::min<size_t>(taken, count - done);
      memcpy(out + done, into, taken);
      f->ahead_len = static_cast<size_t>(n);
      f->ahead_used = taken;
      if (f->ahead_used == f->ahead_len) DropAhead(f);
    }
    f->pos += static_cast<off_t>(taken);
    done += taken;
  }
  *got = static_cast<uint16_t>(done);
  return platform::kOk;
}

DosError HostView::Write(FileHandle handle, const void* buffer, uint16_t count, uint16_t* written) {
  *written = 0;
  impl_->Pause("write");
  OpenFile* f = impl_->files.Get(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  if (count == 0) return platform::kOk;
  if (!f->writable) return platform::kAccessDenied;
  DropAhead(f);
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  const int err = WriteAt(f, bytes, count, f->pos, &done);
  f->pos += static_cast<off_t>(done);
  // A full disk is a short count, as DOS reports it; the caller decides.
  if (err != 0 && done == 0 && !DiskFull(err)) {
    return err == EBADF ? platform::kAccessDenied : MapErrno(err);
  }
  *written = static_cast<uint16_t>(done);
  return platform::kOk;
}

DosError HostView::Seek(FileHandle handle, platform::SeekFrom from, int32_t offset,
                        int32_t* position) {
  OpenFile* f = impl_->files.Get(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  off_t at = 0;
  if (from == platform::SeekFrom::kEnd) {
    // Only the host knows where the file ends now.
    at = lseek(f->fd, 0, SEEK_END);
    if (at < 0) return MapErrno(errno);
    f->host_pos = at;
    at += offset;
  } else {
    at = (from == platform::SeekFrom::kStart ? 0 : f->pos) + offset;
  }
  // As on DOS, a position is 32 bits and any of them can be sought: a
  // library's offset of 0xFFFFFFFF is a place past the end, where a read
  // finds nothing, not a failure.
  at = static_cast<off_t>(static_cast<uint32_t>(at));
  // Asking where the handle stands keeps what was read ahead.
  if (at != f->pos) DropAhead(f);
  f->pos = at;
  if (position != nullptr) *position = static_cast<int32_t>(static_cast<uint32_t>(at));
  return platform::kOk;
}

DosError HostView::Close(FileHandle handle) {
  OpenFile* f = impl_->files.Get(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  DosError err = platform::kOk;
  const int host_fd = f->fd;
  const bool held = f->held;
  const dev_t dev = f->dev;
  const ino_t ino = f->ino;
  *f = OpenFile();
  if (held) {
    // The descriptor stays, and with it the lock that tells other runs this
    // file is at work, until the file is replaced or deleted.
    struct stat st;
    st.st_dev = dev;
    st.st_ino = ino;
    if (HeldFiles::Held* h = impl_->held.Find(st)) {
      h->parked_fd = host_fd;
      return err;
    }
  }
  if (close(host_fd) != 0 && errno != EINTR && err == platform::kOk) err = MapErrno(errno);
  return err;
}

DosError HostView::Commit(FileHandle handle) {
  OpenFile* f = impl_->files.Get(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  // Pipes and terminals cannot be synced and need not be.
  if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) return MapErrno(errno);
  return platform::kOk;
}

int HostView::OpenHandleCount() const { return impl_->files.Count(); }

}  // namespace hostview
