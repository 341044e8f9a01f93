// Host view, held temporaries: a file made by CreateNew is this run's own
// until the run replaces or deletes it. Its descriptor holds an exclusive
// lock all that time, the DOS handle closed or not, so that another run
// tells a file at work (which it leaves alone) from a killed run's leftover
// (which it may remove); and its name and identity stand in a fixed table
// that a signal handler can read, so that a run ended by a signal removes
// it, and only it, never a file put at its name since. The ending signals
// wait while a held file is renamed or removed.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/hostview/internal.h"

namespace hostview {

namespace {

// Files this process made with CreateNew and has not yet replaced or
// deleted, where a signal handler can reach them: fixed storage, written
// whole before it is marked used.
struct HeldSlot {
  volatile sig_atomic_t used;
  dev_t dev;  // the file itself: another one put at the name stays
  ino_t ino;
  char path[PATH_MAX];
  // The folder this run made for the file, removed after it once empty;
  // empty when the folder was there before.
  char folder[PATH_MAX];
};
HeldSlot g_held_slots[8];

}  // namespace

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

HeldFiles::~HeldFiles() {
  while (!held_.empty()) Release(&held_.back());
}

bool HeldFiles::Hold(const std::string& host, const struct stat& st, const std::string& folder) {
  for (int i = 0; i < static_cast<int>(sizeof g_held_slots / sizeof g_held_slots[0]); ++i) {
    HeldSlot& slot = g_held_slots[i];
    if (slot.used || host.size() >= sizeof slot.path) continue;
    memcpy(slot.path, host.c_str(), host.size() + 1);
    slot.folder[0] = '\0';
    if (folder.size() < sizeof slot.folder) memcpy(slot.folder, folder.c_str(), folder.size() + 1);
    slot.dev = st.st_dev;
    slot.ino = st.st_ino;
    slot.used = 1;
    held_.push_back(Held{host, st.st_dev, st.st_ino, i});
    return true;
  }
  return false;
}

void HeldFiles::Release(Held* h) {
  g_held_slots[h->slot].used = 0;
  if (h->parked_fd >= 0) close(h->parked_fd);
  held_.erase(held_.begin() + (h - held_.data()));
}

HeldFiles::Held* HeldFiles::Find(const struct stat& st) {
  for (Held& h : held_) {
    if (h.dev == st.st_dev && h.ino == st.st_ino) return &h;
  }
  return nullptr;
}

HeldFiles::Held* HeldFiles::At(const std::string& host) {
  for (Held& h : held_) {
    if (h.host == host) return &h;
  }
  return nullptr;
}

void HeldFiles::RemoveFromSignal() {
  for (HeldSlot& slot : g_held_slots) {
    struct stat st;
    if (slot.used && lstat(slot.path, &st) == 0 && st.st_dev == slot.dev && st.st_ino == slot.ino) {
      unlink(slot.path);
      if (slot.folder[0] != '\0') rmdir(slot.folder);
    }
  }
}

void HostView::RemoveHeldFilesFromSignal() { HeldFiles::RemoveFromSignal(); }

DosError HostView::CreateNew(const Str255& path, FileHandle* handle) {
  *handle = platform::kNoHandle;
  const std::string text = PathText(path);
  if (NoDosName(LastComponent(text))) return platform::kAccessDenied;
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) return platform::kAccessDenied;
  if (EndsInSeparator(text)) return platform::kPathNotFound;
  const std::string host = impl_->HostOf(r);
  const std::string parent = impl_->ParentOf(r);
  const std::string& name = r.comps.back();
  int err = 0;
  const int dir = impl_->dir_fds.Get(parent, &err);
  if (dir < 0) return err == ENOENT || err == ENOTDIR ? platform::kPathNotFound : MapErrno(err);
  // Until the file is in the table of held files, an ending signal could
  // not remove it.
  const EndingSignalsBlocked blocked;
  const int fd =
      openat(dir, name.c_str(),
             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    // The folder went, and another may stand at its path by now: it is
    // looked up afresh next time.
    impl_->dir_fds.Drop(parent);
    impl_->listings.Drop(parent);
    return platform::kPathNotFound;
  }
  if (fd < 0) return MapErrno(errno);
  // The lock says to other runs that this file is at work. Another run
  // that took it in the moment since it was made is about to remove it, and
  // a name that no longer leads to it is someone else's now.
  impl_->Pause("lock");
  struct stat mine;
  struct stat there;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
  if (!locked || fstat(fd, &mine) != 0 ||
      fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_dev != there.st_dev ||
      mine.st_ino != there.st_ino) {
    close(fd);
    return platform::kFileExists;
  }
  impl_->NoteAdded(r, DT_REG, &parent);
  // A folder this view made for the file goes with it on an ending signal.
  bool made_here = false;
  for (const std::string& made : impl_->made_dirs) made_here = made_here || made == parent;
  if (!impl_->held.Hold(host, mine, made_here ? parent : std::string())) {
    unlinkat(dir, name.c_str(), 0);
    close(fd);
    return platform::kTooManyOpenFiles;
  }
  const DosError added = impl_->files.Add(fd, true, handle);
  if (added != platform::kOk) {
    // The table closed the descriptor; the file must not outlive it.
    unlinkat(dir, name.c_str(), 0);
    impl_->held.Release(impl_->held.Last());
    impl_->NoteRemoved(r, true, &parent);
    return added;
  }
  OpenFile* f = impl_->files.Get(*handle);
  f->held = true;
  f->id_known = true;
  f->dev = mine.st_dev;
  f->ino = mine.st_ino;
  return platform::kOk;
}

DosError HostView::Delete(const Str255& path) {
  const std::string text = PathText(path);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) return platform::kAccessDenied;
  if (EndsInSeparator(text)) return platform::kPathNotFound;
  std::string host = impl_->HostOf(r);
  struct stat st;
  int rc = lstat(host.c_str(), &st);
  if (rc != 0 && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(text, &r)) {
    host = impl_->HostOf(r);
    rc = lstat(host.c_str(), &st);
  }
  if (rc != 0) return impl_->Failure(r, errno);
  // A link is removed itself, whatever it leads to.
  if (!S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return platform::kAccessDenied;
  }
  if (HeldFiles::Held* h = impl_->held.Find(st)) {
    // This run's own: nobody else can have put another file at its name.
    const EndingSignalsBlocked blocked;
    if (unlink(host.c_str()) != 0) return MapErrno(errno);
    impl_->held.Release(h);
    impl_->NoteRemoved(r, S_ISREG(st.st_mode));
    return platform::kOk;
  }
  // The name this run made a file under leads to another one now: that is
  // not this run's to remove.
  if (impl_->held.At(host) != nullptr) return platform::kAccessDenied;
  int fd = -1;
  if (S_ISREG(st.st_mode)) {
    // Another run's file at work holds its lock; a killed run's leftover
    // does not.
    fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat now;
      if ((flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
           !impl_->files.Has(st, false)) ||
          fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        close(fd);
        return platform::kSharingViolation;
      }
    }
  }
  const int unlinked = unlink(host.c_str());
  const int unlink_err = errno;
  if (fd >= 0) close(fd);
  if (unlinked != 0) return MapErrno(unlink_err);
  impl_->NoteRemoved(r, S_ISREG(st.st_mode));
  return platform::kOk;
}

}  // namespace hostview
