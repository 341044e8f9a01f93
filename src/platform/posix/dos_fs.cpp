#include "platform/posix/dos_fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace posix {

using platform::DosError;
using platform::FileHandle;

namespace {

// DOS handles 0 to 4 belong to the standard devices; ours start above them.
constexpr int kFirstHandle = 5;
constexpr size_t kMaxHandles = 1000;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A file name must end in a name: "NEW\" never makes or opens a file NEW.
bool EndsInSeparator(const std::string& text) { return !text.empty() && IsSeparator(text.back()); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// The DOS path as the host sees it: DOS strings are ASCIIZ, so a NUL ends
// the path; the bytes behind it never reach a host call.
std::string PathText(const Str255& path) {
  std::string text(path.Chars(), path.Length());
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// One DOS part (base or extension) against its pattern part. A "?" matches
// one character, or nothing once the name part has run out, as in DOS;
// "*" matches any run.
bool MatchPart(std::string_view pat, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pat.size() && (pat[p] == '*' || pat[p] == '?')) ++p;
  return p == pat.size();
}

// DOS wildcard match of an upper-cased pattern and name: both are split at
// their last dot, so "*.*" matches every name, also one without a dot, and
// a pattern without a dot matches only names without one.
bool MatchMask(std::string_view pat, std::string_view name) {
  const size_t pd = pat.rfind('.');
  const std::string_view pbase = pd == std::string_view::npos ? pat : pat.substr(0, pd);
  const std::string_view pext = pd == std::string_view::npos ? "" : pat.substr(pd + 1);
  const size_t nd = name.rfind('.');
  const std::string_view nbase = nd == std::string_view::npos ? name : name.substr(0, nd);
  const std::string_view next = nd == std::string_view::npos ? "" : name.substr(nd + 1);
  return MatchPart(pbase, nbase) && MatchPart(pext, next);
}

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

// Attributes of a host entry, symbolic links followed; a link whose target
// is missing is a system entry. Fails only when there is no entry at all.
bool HostAttributes(const std::string& host, bool hidden, uint8_t* attr, uint32_t* size, int* err) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    *err = errno;
    if (errno != ENOENT || lstat(host.c_str(), &st) != 0) return false;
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

}  // namespace

struct DosFileSystem::Impl {
  // Names of one host directory, grouped by their upper-cased form; within a
  // group in byte order, so the first is the case-insensitive match.
  struct Listing {
    // False for a directory that exists but cannot be read: its names are
    // taken as spelled.
    bool readable = true;
    std::unordered_map<std::string, std::map<std::string, unsigned char>> by_fold;

    void Add(const std::string& name, unsigned char type) {
      by_fold[UpperString(name)][name] = type;
    }
    void Remove(const std::string& name) {
      auto it = by_fold.find(UpperString(name));
      if (it == by_fold.end()) return;
      it->second.erase(name);
      if (it->second.empty()) by_fold.erase(it);
    }
  };

  // A DOS path taken apart against the drive table and the host.
  struct Resolved {
    size_t drive = 0;
    std::vector<std::string> comps;  // host spelling, below the drive root
    bool last_found = false;         // the last component matched a host name
    unsigned char last_type = DT_UNKNOWN;
    std::vector<std::string> cached_dirs;  // listings taken from the cache
    // Why a directory on the way could not be read (out of handles, I/O
    // error): the walk cannot tell which name exists, so it fails.
    int host_error = 0;
  };

  std::vector<Drive> drives;
  size_t current = 0;
  std::vector<int> fds;  // slot i is handle kFirstHandle + i; -1 when free
  std::unordered_map<std::string, Listing> listings;
  std::vector<platform::FindEntry> found;
  size_t found_next = 0;

  std::string HostOf(size_t drive, const std::vector<std::string>& comps, size_t count) const {
    std::string host = drives[drive].host_root;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (host.empty()) host = "/";
    for (size_t i = 0; i < count && i < comps.size(); ++i) {
      if (host.back() != '/') host += '/';
      host += comps[i];
    }
    return host;
  }
  std::string HostOf(const Resolved& r) const { return HostOf(r.drive, r.comps, r.comps.size()); }
  std::string ParentOf(const Resolved& r) const {
    return HostOf(r.drive, r.comps, r.comps.empty() ? 0 : r.comps.size() - 1);
  }

  // Reads a host directory into a listing; false when it cannot be read.
  static bool ReadListing(const std::string& dir, Listing* out, int* err) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
      *err = errno;
      return false;
    }
    while (struct dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      out->Add(name, e->d_type);
    }
    closedir(d);
    return true;
  }

  // The cached listing of a host directory, read on first need; null when
  // there is no such directory (that is not cached).
  Listing* ListingOf(const std::string& dir, bool* from_cache, int* err) {
    auto it = listings.find(dir);
    if (it != listings.end()) {
      *from_cache = true;
      return &it->second;
    }
    *from_cache = false;
    Listing fresh;
    *err = 0;
    if (!ReadListing(dir, &fresh, err)) {
      if (*err != EACCES && *err != EPERM) return nullptr;
      *err = 0;
      fresh.readable = false;
    }
    return &listings.emplace(dir, std::move(fresh)).first->second;
  }

  Listing* CachedListing(const std::string& dir) {
    auto it = listings.find(dir);
    return it == listings.end() ? nullptr : &it->second;
  }

  bool FindDrive(char letter, size_t* index) const {
    const char want = Upper(letter);
    for (size_t i = 0; i < drives.size(); ++i) {
      if (Upper(drives[i].letter) == want) {
        *index = i;
        return true;
      }
    }
    return false;
  }

  // Splits off a leading "X:"; false when it names no drive of the table.
  bool SplitDrive(std::string_view* text, size_t* drive) const {
    *drive = current;
    if (text->size() >= 2 && (*text)[1] == ':') {
      if (!FindDrive((*text)[0], drive)) return false;
      text->remove_prefix(2);
    }
    return true;
  }

  // Resolves `text` component by component. With `match` each component is
  // looked up in its host directory (exact name first, else the first
  // case-insensitive match in byte order, else the spelling as given);
  // without it the walk is purely textual.
  bool Resolve(std::string_view text, bool match, Resolved* out) {
    *out = Resolved();
    if (!SplitDrive(&text, &out->drive)) return false;
    if (text.empty() || !IsSeparator(text[0])) out->comps = drives[out->drive].cwd;
    bool host_known = match;  // the host directory walked so far can be listed
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && IsSeparator(text[i])) ++i;
      size_t j = i;
      while (j < text.size() && !IsSeparator(text[j])) ++j;
      if (j == i) break;
      const std::string_view comp = text.substr(i, j - i);
      i = j;
      if (comp == ".") continue;
      if (comp == "..") {
        if (!out->comps.empty()) out->comps.pop_back();
        out->last_found = false;
        out->last_type = DT_UNKNOWN;
        host_known = match;
        continue;
      }
      std::string name(comp);
      out->last_found = false;
      out->last_type = DT_UNKNOWN;
      if (host_known) {
        const std::string dir = HostOf(*out);
        bool from_cache = false;
        int err = 0;
        Listing* listing = ListingOf(dir, &from_cache, &err);
        if (from_cache) out->cached_dirs.push_back(dir);
        if (listing == nullptr && err != ENOENT && err != ENOTDIR) {
          // Taking the name as spelled here would make a second entry beside
          // the one that could not be seen, anywhere up to the drive's root.
          out->host_error = err;
          return false;
        }
        if (listing == nullptr) {
          host_known = false;
        } else if (listing->readable) {
          auto group = listing->by_fold.find(UpperString(name));
          if (group == listing->by_fold.end()) {
            // Nothing below a missing name can exist.
            host_known = false;
          } else {
            auto exact = group->second.find(name);
            if (exact == group->second.end()) exact = group->second.begin();
            name = exact->first;
            out->last_found = true;
            out->last_type = exact->second;
          }
        }
      }
      out->comps.push_back(std::move(name));
    }
    return true;
  }

  // After a host call failed for a name that should have been there: drops
  // the cached listings the resolution relied on and resolves afresh. True
  // when the fresh walk gives another host path, worth a second attempt.
  bool Refresh(std::string_view text, Resolved* r) {
    if (r->cached_dirs.empty()) return false;
    for (const std::string& dir : r->cached_dirs) listings.erase(dir);
    const std::string before = HostOf(*r);
    Resolved again;
    if (!Resolve(text, true, &again)) return false;
    const bool changed = HostOf(again) != before;
    *r = std::move(again);
    return changed;
  }

  // A walk that failed: an unknown drive, or a directory that could not be
  // read.
  static DosError ResolveFailure(const Resolved& r) {
    return r.host_error != 0 ? MapErrno(r.host_error) : platform::kPathNotFound;
  }

  void NoteAdded(const Resolved& r, unsigned char type) {
    if (r.comps.empty()) return;
    if (Listing* l = CachedListing(ParentOf(r))) l->Add(r.comps.back(), type);
  }
  void NoteRemoved(const Resolved& r) {
    if (r.comps.empty()) return;
    if (Listing* l = CachedListing(ParentOf(r))) l->Remove(r.comps.back());
    listings.erase(HostOf(r));
  }

  int* Slot(FileHandle handle) {
    const int i = handle - kFirstHandle;
    if (i < 0 || static_cast<size_t>(i) >= fds.size() || fds[static_cast<size_t>(i)] < 0) {
      return nullptr;
    }
    return &fds[static_cast<size_t>(i)];
  }

  DosError AddHandle(int fd, FileHandle* handle) {
    size_t i = 0;
    while (i < fds.size() && fds[i] >= 0) ++i;
    if (i == kMaxHandles) {
      close(fd);
      return platform::kTooManyOpenFiles;
    }
    if (i == fds.size()) fds.push_back(-1);
    fds[i] = fd;
    *handle = static_cast<FileHandle>(kFirstHandle + static_cast<int>(i));
    return platform::kOk;
  }

  // Read-only in the DOS sense: the owner may not write. Decided from the
  // mode bits, so root is refused as everyone else.
  static bool WritableRegular(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
  }

  // A host failure for a name; a missing name is told from a missing
  // directory on the way to it.
  DosError Failure(const Resolved& r, int err) const {
    if (err == ENOENT) {
      struct stat st;
      if (stat(ParentOf(r).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return platform::kPathNotFound;
      }
    }
    return MapErrno(err);
  }

  std::string FullText(const Resolved& r) const {
    std::string full;
    full += Upper(drives[r.drive].letter);
    full += ":\\";
    for (size_t i = 0; i < r.comps.size(); ++i) {
      if (i > 0) full += '\\';
      full += UpperString(r.comps[i]);
    }
    return full;
  }
};

namespace {

void AssignStr(Str255* out, const std::string& text) {
  out->Assign(text.data(), static_cast<uint16_t>(text.size() > 255 ? 255 : text.size()));
}

}  // namespace

DosFileSystem::DosFileSystem(std::vector<Drive> drives) : impl_(new Impl) {
  impl_->drives = std::move(drives);
  if (impl_->drives.empty()) impl_->drives.push_back(Drive{'C', "/", {}});
}

DosFileSystem::~DosFileSystem() {
  for (int fd : impl_->fds) {
    if (fd >= 0) close(fd);
  }
  delete impl_;
}

std::vector<Drive> DosFileSystem::HostDrives() {
  Drive c{'C', "/", {}};
  if (char* buf = getcwd(nullptr, 0)) {
    const std::string cwd(buf);
    free(buf);
    size_t i = 0;
    while (i < cwd.size()) {
      while (i < cwd.size() && cwd[i] == '/') ++i;
      size_t j = i;
      while (j < cwd.size() && cwd[j] != '/') ++j;
      if (j > i) c.cwd.emplace_back(cwd.substr(i, j - i));
      i = j;
    }
  }
  return {c};
}

DosError DosFileSystem::MapErrno(int err) {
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

DosError DosFileSystem::Open(const Str255& path, platform::Access access,
                             platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  const std::string text = PathText(path);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty() || (r.last_found && r.last_type == DT_DIR)) return platform::kAccessDenied;
  if (EndsInSeparator(text)) return platform::kPathNotFound;
  const bool write = access == platform::Access::kReadWrite;
  const int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string host = impl_->HostOf(r);
  int fd = open(host.c_str(), flags);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(text, &r)) {
    host = impl_->HostOf(r);
    fd = open(host.c_str(), flags);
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
    if (!S_ISREG(st.st_mode) || (write && !Impl::WritableRegular(st))) {
      close(fd);
      return platform::kAccessDenied;
    }
  }
  return impl_->AddHandle(fd, handle);
}

DosError DosFileSystem::Create(const Str255& path, platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  const std::string text = PathText(path);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) return platform::kAccessDenied;
  if (EndsInSeparator(text)) return platform::kPathNotFound;
  constexpr int kFlags = O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string host = impl_->HostOf(r);
  if (!r.last_found) {
    // A new name: nothing to check, and O_EXCL makes sure nothing was there.
    const int fd = open(host.c_str(), kFlags | O_EXCL, 0644);
    if (fd >= 0) {
      impl_->NoteAdded(r, DT_REG);
      return impl_->AddHandle(fd, handle);
    }
    if (errno == ENOENT) return platform::kPathNotFound;
    if (errno != EEXIST) return MapErrno(errno);
    impl_->Refresh(text, &r);
    host = impl_->HostOf(r);
  }
  if (r.last_type == DT_DIR) return platform::kAccessDenied;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (!Impl::WritableRegular(st)) return platform::kAccessDenied;
  } else if (errno != ENOENT || lstat(host.c_str(), &st) == 0) {
    // A dangling link is a system entry; creating through it would write
    // wherever it points.
    return errno == ENOENT ? platform::kAccessDenied : MapErrno(errno);
  }
  const int fd = open(host.c_str(), kFlags | O_TRUNC, 0644);
  if (fd < 0) return errno == ENOENT ? platform::kPathNotFound : MapErrno(errno);
  if (!r.last_found) impl_->NoteAdded(r, DT_REG);
  return impl_->AddHandle(fd, handle);
}

DosError DosFileSystem::Read(platform::FileHandle handle, void* buffer, uint16_t count,
                             uint16_t* got) {
  *got = 0;
  int* fd = impl_->Slot(handle);
  if (fd == nullptr) return platform::kInvalidHandle;
  if (count == 0) return platform::kOk;
  ssize_t n;
  do {
    n = read(*fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EBADF ? platform::kAccessDenied : MapErrno(errno);
  *got = static_cast<uint16_t>(n);
  return platform::kOk;
}

DosError DosFileSystem::Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                              uint16_t* written) {
  *written = 0;
  int* fd = impl_->Slot(handle);
  if (fd == nullptr) return platform::kInvalidHandle;
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(*fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : ENOSPC;
    // A full disk is a short count, as DOS reports it; the caller decides.
    if (done > 0 || err == ENOSPC || err == EDQUOT || err == EFBIG) break;
    return err == EBADF ? platform::kAccessDenied : MapErrno(err);
  }
  *written = static_cast<uint16_t>(done);
  return platform::kOk;
}

DosError DosFileSystem::Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                             int32_t* position) {
  int* fd = impl_->Slot(handle);
  if (fd == nullptr) return platform::kInvalidHandle;
  const int whence = from == platform::SeekFrom::kStart     ? SEEK_SET
                     : from == platform::SeekFrom::kCurrent ? SEEK_CUR
                                                            : SEEK_END;
  const off_t at = lseek(*fd, offset, whence);
  if (at < 0) return MapErrno(errno);
  if (position != nullptr) *position = at > INT32_MAX ? INT32_MAX : static_cast<int32_t>(at);
  return platform::kOk;
}

DosError DosFileSystem::Close(platform::FileHandle handle) {
  int* fd = impl_->Slot(handle);
  if (fd == nullptr) return platform::kInvalidHandle;
  const int host_fd = *fd;
  *fd = -1;
  if (close(host_fd) != 0 && errno != EINTR) return MapErrno(errno);
  return platform::kOk;
}

DosError DosFileSystem::Commit(platform::FileHandle handle) {
  int* fd = impl_->Slot(handle);
  if (fd == nullptr) return platform::kInvalidHandle;
  // Pipes and terminals cannot be synced and need not be.
  if (fsync(*fd) != 0 && errno != EINVAL && errno != EROFS) return MapErrno(errno);
  return platform::kOk;
}

DosError DosFileSystem::Delete(const Str255& path) {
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
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (stat(host.c_str(), &target) == 0) st = target;
  }
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return platform::kAccessDenied;
  if (unlink(host.c_str()) != 0) return MapErrno(errno);
  impl_->NoteRemoved(r);
  return platform::kOk;
}

DosError DosFileSystem::Replace(const Str255& from, const Str255& to) {
  const std::string from_text = PathText(from);
  const std::string to_text = PathText(to);
  Impl::Resolved src;
  Impl::Resolved dst;
  if (!impl_->Resolve(from_text, true, &src)) return impl_->ResolveFailure(src);
  if (!impl_->Resolve(to_text, true, &dst)) return impl_->ResolveFailure(dst);
  if (src.comps.empty() || dst.comps.empty()) return platform::kAccessDenied;
  if (EndsInSeparator(from_text) || EndsInSeparator(to_text)) return platform::kPathNotFound;
  std::string src_host = impl_->HostOf(src);
  const std::string dst_host = impl_->HostOf(dst);
  struct stat st;
  if (stat(dst_host.c_str(), &st) == 0) {
    if (!Impl::WritableRegular(st)) return platform::kAccessDenied;
  }
  int rc = rename(src_host.c_str(), dst_host.c_str());
  if (rc != 0 && errno == ENOENT && impl_->Refresh(from_text, &src)) {
    src_host = impl_->HostOf(src);
    rc = rename(src_host.c_str(), dst_host.c_str());
  }
  if (rc != 0) {
    const int err = errno;
    struct stat there;
    if (err == ENOENT && lstat(src_host.c_str(), &there) == 0) return platform::kPathNotFound;
    return impl_->Failure(src, err);
  }
  const unsigned char type = src.last_found ? src.last_type : static_cast<unsigned char>(DT_REG);
  impl_->NoteRemoved(src);
  impl_->NoteAdded(dst, type);
  // The rename is durable only once its directory is.
  const std::string dir = impl_->ParentOf(dst);
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return MapErrno(errno);
  const int sync_rc = fsync(dfd);
  const int sync_err = errno;
  close(dfd);
  if (sync_rc != 0 && sync_err != EINVAL) return MapErrno(sync_err);
  return platform::kOk;
}

DosError DosFileSystem::GetCurrentDir(Str255* path) {
  Impl::Resolved r;
  r.drive = impl_->current;
  r.comps = impl_->drives[impl_->current].cwd;
  const std::string full = impl_->FullText(r);
  AssignStr(path, full);
  // A cut-off path would name another directory.
  return full.size() > 255 ? platform::kPathNotFound : platform::kOk;
}

DosError DosFileSystem::ChangeDir(const Str255& path) {
  const std::string text = PathText(path);
  std::string_view rest = text;
  size_t drive = 0;
  if (!impl_->SplitDrive(&rest, &drive)) return platform::kInvalidDrive;
  impl_->current = drive;
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  struct stat st;
  int rc = stat(impl_->HostOf(r).c_str(), &st);
  if (rc != 0 && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(text, &r)) {
    rc = stat(impl_->HostOf(r).c_str(), &st);
  }
  if (rc != 0 || !S_ISDIR(st.st_mode)) return platform::kPathNotFound;
  impl_->drives[drive].cwd = r.comps;
  return platform::kOk;
}

DosError DosFileSystem::MakeDir(const Str255& path) {
  const std::string text = PathText(path);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) return platform::kAccessDenied;
  if (mkdir(impl_->HostOf(r).c_str(), 0777) != 0) {
    // DOS answers "access denied" for a name that is taken.
    if (errno == EEXIST) return platform::kAccessDenied;
    if (errno == ENOENT) return platform::kPathNotFound;
    return MapErrno(errno);
  }
  impl_->NoteAdded(r, DT_DIR);
  impl_->listings[impl_->HostOf(r)] = Impl::Listing();
  return platform::kOk;
}

DosError DosFileSystem::GetAttributes(const Str255& path, uint8_t* attr) {
  *attr = 0;
  const std::string text = PathText(path);
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) {
    *attr = platform::kAttrDirectory;
    return platform::kOk;
  }
  int err = 0;
  uint8_t bits = 0;
  bool ok = HostAttributes(impl_->HostOf(r), r.comps.back()[0] == '.', &bits, nullptr, &err);
  if (!ok && (err == ENOENT || err == ENOTDIR) && impl_->Refresh(text, &r)) {
    ok = HostAttributes(impl_->HostOf(r), r.comps.back()[0] == '.', &bits, nullptr, &err);
  }
  if (!ok) return impl_->Failure(r, err);
  *attr = bits;
  return platform::kOk;
}

DosError DosFileSystem::FindFirst(const Str255& mask, uint8_t attr_mask,
                                  platform::FindEntry* entry) {
  impl_->found.clear();
  impl_->found_next = 0;
  const std::string text = PathText(mask);
  std::string_view rest = text;
  size_t drive = 0;
  if (!impl_->SplitDrive(&rest, &drive)) return platform::kPathNotFound;
  const size_t drive_len = text.size() - rest.size();
  size_t cut = rest.size();
  while (cut > 0 && !IsSeparator(rest[cut - 1])) --cut;
  const std::string dir_text = text.substr(0, drive_len + cut);
  const std::string pattern = UpperString(rest.substr(cut));

  Impl::Resolved r;
  if (!impl_->Resolve(dir_text, true, &r)) return impl_->ResolveFailure(r);
  const std::string dir = impl_->HostOf(r);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(dir_text, &r)) {
    d = opendir(impl_->HostOf(r).c_str());
  }
  if (d == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? platform::kPathNotFound : MapErrno(errno);
  }
  // The search reads the directory afresh; the listing cache takes it over.
  Impl::Listing listing;
  std::vector<std::pair<std::string, platform::FindEntry>> hits;
  const uint8_t excluded = static_cast<uint8_t>(
      ~attr_mask & (platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory));
  const int dfd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.Add(name, e->d_type);
    const bool hidden = name[0] == '.';
    if (hidden && (excluded & platform::kAttrHidden) != 0) continue;
    const std::string upper = UpperString(name);
    if (pattern.empty() || !MatchMask(pattern, upper)) continue;
    if (e->d_type == DT_DIR && (excluded & platform::kAttrDirectory) != 0) continue;
    const bool special =
        e->d_type == DT_FIFO || e->d_type == DT_SOCK || e->d_type == DT_CHR || e->d_type == DT_BLK;
    if (special && (excluded & platform::kAttrSystem) != 0) continue;
    platform::FindEntry hit;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, 0) == 0) {
      hit.attr = AttrOf(st, hidden);
      hit.size = S_ISREG(st.st_mode)
                     ? (st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size))
                     : 0;
    } else if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      hit.attr = static_cast<uint8_t>(platform::kAttrSystem | (hidden ? platform::kAttrHidden : 0));
      hit.size = 0;
    } else {
      continue;  // gone since it was read
    }
    if ((hit.attr & excluded) != 0) continue;
    AssignStr(&hit.name, upper);
    hits.emplace_back(name, hit);
  }
  closedir(d);
  impl_->listings[impl_->HostOf(r)] = std::move(listing);
  // Byte order of the names as shown, so a directory always lists the same.
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    const std::string_view an(a.second.name.Chars(), a.second.name.Length());
    const std::string_view bn(b.second.name.Chars(), b.second.name.Length());
    if (an != bn) return an < bn;
    return a.first < b.first;
  });
  impl_->found.reserve(hits.size());
  for (auto& h : hits) impl_->found.push_back(h.second);
  return FindNext(entry);
}

DosError DosFileSystem::FindNext(platform::FindEntry* entry) {
  if (impl_->found_next >= impl_->found.size()) return platform::kNoMoreFiles;
  *entry = impl_->found[impl_->found_next++];
  return platform::kOk;
}

DosError DosFileSystem::FullPath(const Str255& path, Str255* full) {
  Impl::Resolved r;
  if (!impl_->Resolve(PathText(path), false, &r)) return platform::kInvalidDrive;
  const std::string text = impl_->FullText(r);
  if (text.size() > 255) return platform::kPathNotFound;
  AssignStr(full, text);
  return platform::kOk;
}

std::string DosFileSystem::HostPath(const Str255& path) {
  Impl::Resolved r;
  if (!impl_->Resolve(PathText(path), true, &r)) return std::string();
  return impl_->HostOf(r);
}

int DosFileSystem::OpenHandleCount() const {
  int n = 0;
  for (int fd : impl_->fds) n += fd >= 0 ? 1 : 0;
  return n;
}

void DosFileSystem::ForgetListings() { impl_->listings.clear(); }

}  // namespace posix
