// Host view, link safety: nothing is ever written through a link. A create
// makes a new name in one exclusive call and looks at what stands at an
// existing name on the opened file itself, so nothing can be swapped in
// between the look and the write: a symbolic link there goes (nothing it
// leads to changes), a file with other names is replaced by a new one, a
// directory or a system entry is refused unopened, and a file this run
// reads, or another run holds, is never truncated under any of its names.
// A replace never moves a link, moves a held file only while its name still
// leads to it, and takes out again a link moved in meanwhile. Full paths are
// true names (links followed, inside the drive's folder), and two paths
// name one file when they lead to the same host file.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/hostview/internal.h"
#include "platform/pc/cp437.h"

namespace hostview {

// The file `st` describes is being read here, or is held: a file whose
// bytes this run relies on.
bool HostView::Impl::ReliedOn(const struct stat& st) {
  return files.Has(st, true) || held.Find(st) != nullptr;
}

namespace {

// A new name only, in one exclusive call; held while it is written, as
// every file made here is, so that another run that takes it for its own
// leftover gives way.
DosError CreateFreshAt(int dir, const std::string& name, int* out) {
  const int fd =
      openat(dir, name.c_str(),
             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return platform::kFileExists;
    return errno == ENOENT ? platform::kPathNotFound : HostView::MapErrno(errno);
  }
  flock(fd, LOCK_EX | LOCK_NB);
  *out = fd;
  return platform::kOk;
}

// A name for the host calls of a replace: by its whole path, or, where
// `dir` is a descriptor of its folder, relative to it (no walk from the
// root for each look).
struct HostName {
  int dir;
  const char* name;

  int Look(struct stat* st, bool follow) const {
    return fstatat(dir, name, st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  }
};

HostName NameOf(int dir, const std::string& host, const std::string& last) {
  return dir >= 0 ? HostName{dir, last.c_str()} : HostName{AT_FDCWD, host.c_str()};
}

// Whether another run holds the regular file `st` at `at` (its lock).
bool HeldElsewhere(const HostName& at, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = openat(at.dir, at.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace

// Makes or opens `name` in the directory `dir` for writing, empty, never
// through a link: a new name is made exclusively in one call; what stands
// there already is looked at on the opened file itself, so nothing can be
// swapped in between the look and the write. `type` is what the listing
// says stands there (kNoEntry, or DT_UNKNOWN when it does not know).
DosError HostView::Impl::CreateAt(int dir, const std::string& name, unsigned char type, int* out) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Each turn either ends or has seen the entry change; someone changing
  // it without end gets a refusal.
  for (int turn = 0; turn < 8; ++turn) {
    if (type == kNoEntry) {
      const int fd = openat(dir, name.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        // Held while it is written, as every file made here is: another
        // run that takes it for its own leftover gives way.
        flock(fd, LOCK_EX | LOCK_NB);
        *out = fd;
        return platform::kOk;
      }
      if (errno != EEXIST) return errno == ENOENT ? platform::kPathNotFound : MapErrno(errno);
      type = DT_UNKNOWN;
      continue;
    }
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return MapErrno(errno);
        type = kNoEntry;
        continue;
      }
      type = EntryType(st);
    }
    if (type == DT_LNK) {
      // The link goes, unless it leads to a file this run reads; nothing
      // it leads to changes.
      struct stat target;
      if (fstatat(dir, name.c_str(), &target, 0) == 0 && ReliedOn(target)) {
        return platform::kSharingViolation;
      }
      if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return MapErrno(errno);
      type = kNoEntry;
      continue;
    }
    // A directory or a system entry is refused without being opened.
    if (type != DT_REG) return platform::kAccessDenied;
    const int fd = openat(dir, name.c_str(), kFlags);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENOENT) {
        type = errno == ELOOP ? static_cast<unsigned char>(DT_LNK) : kNoEntry;
        continue;
      }
      return MapErrno(errno);
    }
    struct stat st;
    DosError refused = platform::kOk;
    // Two whys of one refusal below, told apart by their comments.
    if (fstat(fd, &st) != 0) {  // NOLINT(bugprone-branch-clone)
      refused = MapErrno(errno);
    } else if (ReliedOn(st)) {  // NOLINT(bugprone-branch-clone)
      // A file this run reads, under this name or another.
      refused = platform::kSharingViolation;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && !files.Has(st, false)) {
      // Another run's file at work (its temporary): judged on the file
      // opened, so nothing can take its place after the look. The lock
      // taken otherwise stays until the close.
      refused = platform::kSharingViolation;
    } else if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
      // Read-only in the DOS sense.
      refused = platform::kAccessDenied;
    } else if (st.st_nlink > 1) {
      // Another name of the file lies elsewhere: this one goes, and a new
      // file takes its place.
      close(fd);
      if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return MapErrno(errno);
      type = kNoEntry;
      continue;
    } else if (ftruncate(fd, 0) != 0) {
      refused = MapErrno(errno);
    }
    if (refused != platform::kOk) {
      close(fd);
      return refused;
    }
    *out = fd;
    return platform::kOk;
  }
  return platform::kAccessDenied;
}

// Puts in *out the components of `r`'s host path with every symbolic link
// on it followed, as far as it exists; a last name that does not exist
// stays as it is, and a dangling link gives where it leads. *out is left
// alone when the path leaves the drive's folder.
void HostView::Impl::FollowLinks(const Resolved& r, Resolved* out) {
  // The listings the walk read tell whether any name on the way is a
  // link; when none is, the path is already the true one.
  bool plain = true;
  for (size_t i = 0; i < r.comps.size() && plain; ++i) {
    const Listing* listing = listings.Cached(HostOf(r.drive, r.comps, i));
    if (listing == nullptr || !listing->readable) {
      plain = i + 1 == r.comps.size() && !r.last_found;  // a name yet to be made
      break;
    }
    std::string key;
    if (!FoldedDosName(r.comps[i], &key)) {
      plain = false;
      break;
    }
    const auto group = listing->Folds().find(key);
    if (group == listing->Folds().end()) {
      plain = i + 1 == r.comps.size();
      break;
    }
    const auto it = group->second.find(r.comps[i]);
    plain = it != group->second.end() && it->second != DT_LNK && it->second != DT_UNKNOWN;
  }
  if (plain) {
    out->comps = r.comps;
    return;
  }
  std::string host = HostOf(r);
  char buf[PATH_MAX];
  for (int depth = 0; depth < 40; ++depth) {
    if (realpath(host.c_str(), buf) != nullptr) {
      host = buf;
      break;
    }
    const size_t slash = host.rfind('/');
    if (errno != ENOENT || slash == std::string::npos) return;
    const std::string last = host.substr(slash + 1);
    if (realpath(slash == 0 ? "/" : host.substr(0, slash).c_str(), buf) == nullptr) return;
    std::string parent = buf;
    if (parent.back() != '/') parent += '/';
    char target[PATH_MAX];
    const ssize_t n = readlink((parent + last).c_str(), target, sizeof target - 1);
    host = parent + last;
    if (n <= 0) break;
    target[n] = '\0';
    host = target[0] == '/' ? std::string(target) : parent + target;
  }
  std::string root = drives[r.drive].host_root;
  if (realpath(root.c_str(), buf) != nullptr) root = buf;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root != "/") {
    if (host.compare(0, root.size(), root) != 0 ||
        (host.size() > root.size() && host[root.size()] != '/')) {
      return;
    }
    host.erase(0, root.size());
  }
  std::vector<std::string> comps;
  size_t i = 0;
  while (i < host.size()) {
    while (i < host.size() && host[i] == '/') ++i;
    size_t j = i;
    while (j < host.size() && host[j] != '/') ++j;
    if (j > i) comps.emplace_back(host.substr(i, j - i));
    i = j;
  }
  out->comps = std::move(comps);
}

DosError HostView::Create(const Str255& path, FileHandle* handle) {
  return impl_->CreateFile(path, false, handle);
}

DosError HostView::CreateFresh(const Str255& path, FileHandle* handle) {
  return impl_->CreateFile(path, true, handle);
}

DosError HostView::Impl::CreateFile(const Str255& path, bool fresh, FileHandle* handle) {
  Impl* const impl_ = this;
  *handle = platform::kNoHandle;
  impl_->Pause("create");
  const std::string_view view = PathView(path);
  if (NoDosName(LastComponent(view))) return platform::kAccessDenied;
  Impl::Place at;
  // One file after another in one directory: only the name is looked up.
  if (!impl_->PlaceInMemo(view, &at)) {
    const std::string text(view);
    Impl::Resolved r;
    if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
    if (r.comps.empty()) return platform::kAccessDenied;
    if (EndsInSeparator(text)) return platform::kPathNotFound;
    impl_->Remember(text, r);
    at.own_dir = impl_->ParentOf(r);
    at.dir = &at.own_dir;
    at.name = r.comps.back();
    at.found = r.last_found;
    at.type = r.last_type;
  }
  int err = 0;
  const int dir = impl_->dir_fds.Get(*at.dir, &err);
  if (dir < 0) return err == ENOENT || err == ENOTDIR ? platform::kPathNotFound : MapErrno(err);
  // A name the listing does not know is new: one exclusive create.
  int fd = -1;
  if (fresh && at.found) return platform::kFileExists;
  const DosError made = fresh ? CreateFreshAt(dir, at.name, &fd)
                              : impl_->CreateAt(dir, at.name, at.found ? at.type : kNoEntry, &fd);
  if (made != platform::kOk) return made;
  // A new plain file changes no generation: the memo's listing stands.
  if (at.listing != nullptr && !at.found) {
    // A new name from the memo is its own key (PlaceInMemo).
    at.listing->AddFolded(at.name, at.name, DT_REG);
  } else if (at.listing != nullptr) {
    at.listing->Add(at.name, DT_REG);
  } else {
    impl_->listings.Added(*at.dir, at.name, DT_REG);
  }
  return impl_->files.Add(fd, true, handle);
}

DosError HostView::Replace(const Str255& from, const Str255& to) {
  return impl_->ReplaceFile(from, to, true);
}

DosError HostView::ReplaceUnsynced(const Str255& from, const Str255& to) {
  return impl_->ReplaceFile(from, to, false);
}

DosError HostView::Impl::ReplaceFile(const Str255& from, const Str255& to, bool durable) {
  Impl* const impl_ = this;
  impl_->Pause("replace");
  const std::string from_text = PathText(from);
  const std::string to_text = PathText(to);
  if (NoDosName(LastComponent(to_text))) return platform::kAccessDenied;
  Impl::Resolved src;
  Impl::Resolved dst;
  if (!impl_->Resolve(from_text, true, &src)) return impl_->ResolveFailure(src);
  if (!impl_->Resolve(to_text, true, &dst)) return impl_->ResolveFailure(dst);
  if (src.comps.empty() || dst.comps.empty()) return platform::kAccessDenied;
  if (EndsInSeparator(from_text) || EndsInSeparator(to_text)) return platform::kPathNotFound;
  std::string src_host = impl_->HostOf(src);
  const std::string dst_host = impl_->HostOf(dst);
  std::string src_parent = impl_->ParentOf(src);
  const std::string dst_parent = impl_->ParentOf(dst);
  // A member put in the place of its old file is looked at and moved
  // within the folder it was made in, through that folder's descriptor.
  // The library takes its name by the path as it stands now.
  const auto folder = [&](const std::string& parent) {
    int err = 0;
    return durable ? -1 : impl_->dir_fds.Get(parent, &err);
  };
  int from_dir = folder(src_parent);
  const int to_dir = folder(dst_parent);
  // The table may have started over for the second folder.
  if (from_dir >= 0 && src_parent != dst_parent) from_dir = folder(src_parent);
  HostName from_at = NameOf(from_dir, src_host, src.comps.back());
  const HostName to_at = NameOf(to_dir, dst_host, dst.comps.back());
  struct stat st;
  if (durable) {
    if (to_at.Look(&st, true) == 0) {
      if (!WritableRegular(st)) return platform::kAccessDenied;
    } else if (errno != ENOENT) {
      return MapErrno(errno);  // what stands at the name cannot be seen
    }
  } else if (to_at.Look(&st, false) != 0) {
    if (errno != ENOENT) return MapErrno(errno);
  } else if (!S_ISLNK(st.st_mode)) {
    // A link at the name goes, as Create takes it out; a file this run
    // relies on, or another run's file at work, stays.
    if (!WritableRegular(st)) return platform::kAccessDenied;
    if (impl_->ReliedOn(st) || HeldElsewhere(to_at, st)) return platform::kSharingViolation;
  }
  int rc;
  int rename_err = 0;
  bool placed = true;        // the name taken leads to the file that was moved
  int look_err = 0;          // the look at the name taken failed
  bool moved_plain = false;  // what moved was a regular file
  {
    // A held file gives up its hold in the same moment it takes its place.
    const EndingSignalsBlocked blocked;
    struct stat sst;
    const bool there = from_at.Look(&sst, false) == 0;
    if (!there && errno != ENOENT && errno != ENOTDIR) return MapErrno(errno);
    // A link is never moved, whatever it leads to: no replace sets one aside.
    if (there && S_ISLNK(sst.st_mode)) return platform::kAccessDenied;
    // A file this run made moves only while its name still leads to it:
    // another process may have put something else there.
    HeldFiles::Held* h = impl_->held.At(src_host);
    if (h != nullptr && (!there || sst.st_dev != h->dev || sst.st_ino != h->ino)) {
      return platform::kAccessDenied;
    }
    if (h == nullptr && there) h = impl_->held.Find(sst);
    moved_plain = there && S_ISREG(sst.st_mode);
    impl_->Pause("rename");
    rc = renameat(from_at.dir, from_at.name, to_at.dir, to_at.name);
    if (rc != 0 && errno == ENOENT && h == nullptr && impl_->Refresh(from_text, &src)) {
      moved_plain = false;
      src_host = impl_->HostOf(src);
      src_parent = impl_->ParentOf(src);
      from_at = NameOf(folder(src_parent), src_host, src.comps.back());
      rc = renameat(from_at.dir, from_at.name, to_at.dir, to_at.name);
    }
    rename_err = errno;
    if (rc == 0 && h != nullptr) {
      // Between the look and the rename the name may have changed hands
      // once more; success only when the new name leads to the held file.
      struct stat now {};
      if (to_at.Look(&now, false) != 0) {
        // Moved, but where it went cannot be seen: told as a failure after
        // the move.
        look_err = errno;
      }
      placed = look_err == 0 && now.st_dev == h->dev && now.st_ino == h->ino;
      if (placed || look_err != 0) {
        impl_->held.Release(h);
      } else if (S_ISLNK(now.st_mode)) {
        // A link moved in is taken out again; nothing it leads to changes.
        unlinkat(to_at.dir, to_at.name, 0);
      }
    }
  }
  if (rc != 0) {
    const int err = rename_err;
    struct stat there;
    if (err == ENOENT && from_at.Look(&there, false) == 0) return platform::kPathNotFound;
    return impl_->Failure(src, err);
  }
  const unsigned char type = src.last_found ? src.last_type : static_cast<unsigned char>(DT_REG);
  impl_->NoteRemoved(src, moved_plain, &src_parent);
  impl_->NoteAdded(dst, type, &dst_parent);
  if (look_err != 0) return platform::kAfterMove | MapErrno(look_err);
  if (!placed) return platform::kAccessDenied;
  if (!durable) return platform::kOk;
  // The rename is durable only once its directory is; a failure here comes
  // after the move.
  const int dfd = open(dst_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return platform::kAfterMove | MapErrno(errno);
  const int sync_rc = fsync(dfd);
  const int sync_err = errno;
  close(dfd);
  if (sync_rc != 0 && sync_err != EINVAL) return platform::kAfterMove | MapErrno(sync_err);
  return platform::kOk;
}

DosError HostView::SameFile(const Str255& path, FileHandle handle, bool* same) {
  *same = false;
  OpenFile* f = impl_->files.Get(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  const std::string_view view = PathView(path);
  if (!f->Identify()) return MapErrno(errno);
  // A file the search returned was looked at already.
  if (const Search::Returned* found = impl_->search.Find(view)) {
    *same = found->dev == f->dev && found->ino == f->ino;
    return platform::kOk;
  }
  const std::string text(view);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty() || EndsInSeparator(text)) return platform::kOk;
  const std::string parent = impl_->ParentOf(r);
  // A name its directory's listing does not hold names nothing; a file made
  // there since is new, so it is not this one either.
  if (!r.last_found) {
    const Listing* listing = impl_->listings.Cached(parent);
    if (listing != nullptr && listing->readable) return platform::kOk;
  }
  // Looked at in its folder, as a member made there next would be.
  int err = 0;
  const int dir = impl_->dir_fds.Get(parent, &err);
  struct stat st;
  const int rc =
      dir >= 0 ? fstatat(dir, r.comps.back().c_str(), &st, 0) : stat(impl_->HostOf(r).c_str(), &st);
  if (rc != 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? platform::kOk : MapErrno(errno);
  }
  *same = st.st_dev == f->dev && st.st_ino == f->ino;
  return platform::kOk;
}

}  // namespace hostview
