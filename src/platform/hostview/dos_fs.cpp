#include "platform/hostview/dos_fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/hostview/cp437.h"

namespace hostview {

using platform::DosError;
using platform::FileHandle;

namespace {

// DOS handles 0 to 4 belong to the standard devices; ours start above them.
constexpr int kFirstHandle = 5;
constexpr size_t kMaxHandles = 1000;

// The library's header and index are read a field at a time; reads below
// this size fill the handle's buffer, so that they cost one host call per
// buffer instead of one per field. Writes are never held back: each reports
// its own failure, at the step of the program that made it.
constexpr size_t kSmallTransfer = 512;
// Holds the header and index of the largest library (4,920 bytes) whole.
constexpr size_t kBufferSize = 8192;

// One open DOS handle. The position the caller sees is kept here; the host
// file offset is only moved by plain reads and writes made where it stands,
// and any other place is reached with pread/pwrite, so a seek is no call.
struct OpenFile {
  int fd = -1;
  bool writable = false;
  off_t pos = 0;
  off_t host_pos = 0;
  std::unique_ptr<char[]> buffer;  // on first need
  // Read ahead: buffer[ahead_used, ahead_len) are the file's bytes from pos on.
  size_t ahead_len = 0;
  size_t ahead_used = 0;
  // Made by CreateNew: this run's own until it is replaced or deleted.
  bool held = false;
  // Which host file this is, once asked (SameFile, a refused overwrite).
  bool id_known = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// Files this process made with CreateNew and has not yet replaced or
// deleted, where a signal handler can reach them: fixed storage, written
// whole before it is marked used.
struct HeldSlot {
  volatile sig_atomic_t used;
  dev_t dev;  // the file itself: another one put at the name stays
  ino_t ino;
  char path[PATH_MAX];
};
HeldSlot g_held_slots[8];

// The signals that end a run from outside, held back while a held file is
// renamed or removed, so that the handler never removes a name that has
// just changed hands.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// What a directory entry is, as readdir reports it; kNoEntry for a name
// known not to exist.
constexpr unsigned char kNoEntry = 0xFF;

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

// A write that found the disk full: a short count, as DOS reports it.
bool DiskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A file name must end in a name: "NEW\" never makes or opens a file NEW.
bool EndsInSeparator(const std::string& text) { return !text.empty() && IsSeparator(text.back()); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// The last component of a DOS path: what a call makes or opens.
std::string_view LastComponent(std::string_view text) {
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1]) && text[cut - 1] != ':') --cut;
  return text.substr(cut);
}

// A name no DOS file can have: a wildcard, a control code or one of |<>"
// in it, or a device's name (which DOS opens whatever the extension), so
// this view neither makes nor opens one.
bool NoDosName(std::string_view name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '*' || c == '?' || c == '|' || c == '<' || c == '>' || c == '"') return true;
  }
  const std::string_view base = name.substr(0, name.find('.'));
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* d : kDevices) {
    size_t i = 0;
    while (i < base.size() && d[i] != '\0' && Upper(base[i]) == d[i]) ++i;
    if (i == base.size() && d[i] == '\0') return true;
  }
  return false;
}

// The key a host name is matched by: its DOS spelling in upper case. False
// for a name with no DOS spelling, which no DOS path can reach.
bool FoldedDosName(const std::string& host, std::string* key) {
  if (!HostNameToDos(host, key)) return false;
  *key = UpperString(*key);
  return true;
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
  // Names of one host directory, grouped by their DOS spelling in upper case;
  // within a group in byte order, so the first is the case-insensitive
  // match. Names with no DOS spelling are left out.
  struct Listing {
    // False for a directory that exists but cannot be read: its names are
    // taken as spelled.
    bool readable = true;
    std::unordered_map<std::string, std::map<std::string, unsigned char>> by_fold;

    void Add(const std::string& name, unsigned char type) {
      std::string key;
      if (FoldedDosName(name, &key)) by_fold[key][name] = type;
    }
    void Remove(const std::string& name) {
      std::string key;
      if (!FoldedDosName(name, &key)) return;
      auto it = by_fold.find(key);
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
    // More than one host name answers to a component, and none is the one
    // on the way to the current directory: any choice would be a guess.
    bool ambiguous = false;
    // A relative path, and the drive's current directory is gone.
    bool unanchored = false;
  };

  std::vector<Drive> drives;
  size_t current = 0;
  std::vector<OpenFile> files;  // slot i is handle kFirstHandle + i; fd -1 when free
  std::unordered_map<std::string, Listing> listings;
  // The search in progress: names that passed the mask and what their
  // directory entry tells, in the order they are returned; each is looked
  // at (size, mode bits, the target of a link) only when its turn comes.
  struct Candidate {
    std::string name;
    std::string upper;
    bool hidden;
  };
  std::string found_dir;
  std::vector<Candidate> found;
  size_t found_next = 0;
  uint8_t found_excluded = 0;
  // The files the search returned, by the DOS path a caller names them with
  // (the search's directory as given, then the name returned): where each
  // lies on the host and which file it was when the search looked at it, so
  // that opening it or asking whether it is an open file needs no second
  // walk of its path.
  struct Returned {
    std::string name;  // host spelling, in found_dir
    dev_t dev;
    ino_t ino;
    bool plain;  // a regular file, links followed
  };
  std::string found_dos_dir;
  std::unordered_map<std::string, Returned> returned;

  // Changes whenever a cached listing is read, dropped or changed in a way
  // that can change how a directory path resolves, and when a current
  // directory changes.
  uint64_t generation = 0;
  // The directory files were last made in, resolved: within one generation
  // the next file there needs only its own name looked up.
  struct DirMemo {
    uint64_t generation = ~uint64_t{0};
    std::string text;  // the DOS text of the directory, its last separator included
    std::string host;
  } dir_memo;

  // A file's place: its host directory and its host name there, and what
  // the directory's listing says stands at that name.
  struct Place {
    std::string dir;
    std::string name;
    bool found = false;
    unsigned char type = DT_UNKNOWN;
  };

  // The place of `text` in the memo's directory when it names a plain file
  // there; false when the memo does not apply and the whole walk must be
  // made.
  bool PlaceInMemo(const std::string& text, Place* out) {
    if (dir_memo.generation != generation) return false;
    const size_t n = dir_memo.text.size();
    if (text.size() <= n || text.compare(0, n, dir_memo.text) != 0) return false;
    // Plain ASCII names only; anything else takes the whole walk.
    for (size_t i = n; i < text.size(); ++i) {
      const char c = text[i];
      if (c < 0x21 || c > 0x7E || IsSeparator(c) || c == ':') return false;
    }
    out->name.assign(text, n, std::string::npos);
    if (out->name == "." || out->name == "..") return false;
    const Listing* listing = CachedListing(dir_memo.host);
    if (listing == nullptr || !listing->readable) return false;
    out->dir = dir_memo.host;
    out->found = false;
    out->type = DT_UNKNOWN;
    const auto group = listing->by_fold.find(UpperString(out->name));
    if (group == listing->by_fold.end()) {
      out->name = UpperString(out->name);  // new, so in upper case (see Resolve)
      return true;
    }
    if (group->second.size() > 1) return false;  // the walk decides
    out->name = group->second.begin()->first;
    out->found = true;
    out->type = group->second.begin()->second;
    return true;
  }

  // Keeps `r`'s directory for the next file made there.
  void Remember(const std::string& text, const Resolved& r) {
    size_t cut = text.size();
    while (cut > 0 && !IsSeparator(text[cut - 1])) --cut;
    if (cut == 0 || r.comps.empty() || r.host_error != 0) return;
    const std::string dir = ParentOf(r);
    const Listing* listing = CachedListing(dir);
    if (listing == nullptr || !listing->readable) return;
    dir_memo.generation = generation;
    dir_memo.text = text.substr(0, cut);
    dir_memo.host = dir;
  }

  // Host directories opened once, for opening the files in them relative
  // to the directory rather than walking the whole path each time.
  std::unordered_map<std::string, int> dir_fds;

  // Files made by CreateNew and not yet replaced or deleted. Their
  // descriptor holds an exclusive lock, kept after the DOS handle is closed
  // (parked), so that another run can tell them from a killed run's leftover.
  struct Held {
    std::string host;
    dev_t dev;
    ino_t ino;
    int slot;            // in g_held_slots
    int parked_fd = -1;  // the descriptor left after the handle was closed
  };
  std::vector<Held> held;

  // A descriptor of the host directory `dir` (symbolic links on the way
  // followed, as a path open would); -1 with the errno in *err.
  int DirFd(const std::string& dir, int* err) {
    auto it = dir_fds.find(dir);
    if (it != dir_fds.end()) return it->second;
    // A run works in few directories; a table that grows past that is
    // some other use, and starts over.
    if (dir_fds.size() >= 16) CloseDirFds();
    const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *err = errno;
      return -1;
    }
    dir_fds.emplace(dir, fd);
    return fd;
  }
  void CloseDirFds() {
    for (const auto& [dir, fd] : dir_fds) close(fd);
    dir_fds.clear();
  }

  // Which host file an open handle is; false when the host cannot say.
  static bool Identify(OpenFile* f) {
    if (f->id_known) return true;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return false;
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->id_known = true;
    return true;
  }

  // The file `st` describes is being read here, or is held: a file whose
  // bytes this run relies on.
  bool ReliedOn(const struct stat& st) {
    for (OpenFile& f : files) {
      if (f.fd >= 0 && !f.writable && Identify(&f) && f.dev == st.st_dev && f.ino == st.st_ino) {
        return true;
      }
    }
    return FindHeld(st) != nullptr;
  }

  // The held file that was made under this host path.
  Held* HeldAt(const std::string& host) {
    for (Held& h : held) {
      if (h.host == host) return &h;
    }
    return nullptr;
  }

  // The moment a test asked to stop at (PauseAt).
  std::string pause_point;
  int pause_left = 0;
  void Pause(const char* point) {
    if (pause_left > 0 && pause_point == point && --pause_left == 0) raise(SIGSTOP);
  }

  // The file `st` describes is open here (so a lock on it may be this
  // run's own).
  bool OpenHere(const struct stat& st) {
    for (OpenFile& f : files) {
      if (f.fd >= 0 && Identify(&f) && f.dev == st.st_dev && f.ino == st.st_ino) return true;
    }
    return false;
  }

  Held* FindHeld(const struct stat& st) {
    for (Held& h : held) {
      if (h.dev == st.st_dev && h.ino == st.st_ino) return &h;
    }
    return nullptr;
  }

  // Takes a new file as held; false when the table is full.
  bool Hold(const std::string& host, const struct stat& st) {
    for (int i = 0; i < static_cast<int>(sizeof g_held_slots / sizeof g_held_slots[0]); ++i) {
      HeldSlot& slot = g_held_slots[i];
      if (slot.used || host.size() >= sizeof slot.path) continue;
      memcpy(slot.path, host.c_str(), host.size() + 1);
      slot.dev = st.st_dev;
      slot.ino = st.st_ino;
      slot.used = 1;
      held.push_back(Held{host, st.st_dev, st.st_ino, i});
      return true;
    }
    return false;
  }

  // The held file is replaced or gone: its lock and its slot go too.
  void Release(Held* h) {
    g_held_slots[h->slot].used = 0;
    if (h->parked_fd >= 0) close(h->parked_fd);
    held.erase(held.begin() + (h - held.data()));
  }

  // Opens the file `r` names relative to its directory; -1 and errno as open.
  int OpenIn(const Resolved& r, int flags) {
    int err = 0;
    const int dir = DirFd(ParentOf(r), &err);
    if (dir < 0) {
      errno = err;
      return -1;
    }
    return openat(dir, r.comps.back().c_str(), flags);
  }

  // Makes or opens `name` in the directory `dir` for writing, empty, never
  // through a link: a new name is made exclusively in one call; what stands
  // there already is looked at on the opened file itself, so nothing can be
  // swapped in between the look and the write. `type` is what the listing
  // says stands there (kNoEntry, or DT_UNKNOWN when it does not know).
  DosError CreateAt(int dir, const std::string& name, unsigned char type, int* out) {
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
      if (fstat(fd, &st) != 0) {
        refused = MapErrno(errno);
      } else if (ReliedOn(st)) {
        // A file this run reads, under this name or another.
        refused = platform::kSharingViolation;
      } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && !OpenHere(st)) {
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
    ++generation;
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

  // Resolves DOS `text` component by component into host names. With `match`
  // each component is looked up in its host directory (the one host name
  // that matches it case-insensitively; several names that differ only in
  // case fail the walk unless one is on the way to the current directory);
  // a name that exists nowhere is spelt in upper case, as DOS makes every
  // name, in UTF-8. Where a directory cannot be listed, or without `match`,
  // the spelling is as given.
  bool Resolve(std::string_view text, bool match, Resolved* out) {
    *out = Resolved();
    if (!SplitDrive(&text, &out->drive)) return false;
    if (text.empty() || !IsSeparator(text[0])) {
      if (drives[out->drive].cwd_lost) {
        out->unanchored = true;
        return false;
      }
      out->comps = drives[out->drive].cwd;
    }
    bool host_known = match;  // the host directory walked so far can be listed
    bool missing = false;     // a name on the way exists nowhere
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
        missing = false;
        continue;
      }
      std::string name = DosNameToHost(comp);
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
          missing = true;
        } else if (listing->readable) {
          auto group = listing->by_fold.find(UpperString(comp));
          if (group == listing->by_fold.end()) {
            // Nothing below a missing name can exist.
            host_known = false;
            missing = true;
          } else {
            auto pick = group->second.begin();
            if (group->second.size() > 1) {
              // The host spelled the current directory; anything else that
              // differs only in case (a link OUT beside a folder out) is
              // a guess.
              const std::vector<std::string>& cwd = drives[out->drive].cwd;
              const size_t depth = out->comps.size();
              pick = group->second.end();
              if (depth < cwd.size() &&
                  std::equal(out->comps.begin(), out->comps.end(), cwd.begin())) {
                pick = group->second.find(cwd[depth]);
              }
              if (pick == group->second.end()) {
                out->ambiguous = true;
                return false;
              }
            }
            name = pick->first;
            out->last_found = true;
            out->last_type = pick->second;
          }
        }
      }
      if (missing) name = DosNameToHost(UpperString(comp));
      out->comps.push_back(std::move(name));
    }
    return true;
  }

  // After a host call failed for a name that should have been there: drops
  // the cached listings the resolution relied on and resolves afresh. True
  // when the fresh walk gives another host path, worth a second attempt.
  bool Refresh(std::string_view text, Resolved* r) {
    if (r->cached_dirs.empty()) return false;
    ++generation;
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
    if (r.ambiguous) return platform::kAccessDenied;
    return r.host_error != 0 ? MapErrno(r.host_error) : platform::kPathNotFound;
  }

  void NoteAdded(const Resolved& r, unsigned char type) {
    if (r.comps.empty()) return;
    NoteAddedIn(ParentOf(r), r.comps.back(), type);
  }
  void NoteAddedIn(const std::string& dir, const std::string& name, unsigned char type) {
    // A new plain file changes how no directory path resolves.
    if (type != DT_REG) ++generation;
    if (Listing* l = CachedListing(dir)) l->Add(name, type);
  }
  void NoteRemoved(const Resolved& r) {
    if (r.comps.empty()) return;
    ++generation;
    if (Listing* l = CachedListing(ParentOf(r))) l->Remove(r.comps.back());
    listings.erase(HostOf(r));
  }

  OpenFile* Slot(FileHandle handle) {
    const int i = handle - kFirstHandle;
    if (i < 0 || static_cast<size_t>(i) >= files.size() || files[static_cast<size_t>(i)].fd < 0) {
      return nullptr;
    }
    return &files[static_cast<size_t>(i)];
  }

  DosError AddHandle(int fd, bool writable, FileHandle* handle) {
    size_t i = 0;
    while (i < files.size() && files[i].fd >= 0) ++i;
    if (i == kMaxHandles) {
      close(fd);
      return platform::kTooManyOpenFiles;
    }
    if (i == files.size()) files.emplace_back();
    OpenFile& f = files[i];
    f = OpenFile();
    f.fd = fd;
    f.writable = writable;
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

  // Puts in *out the components of `r`'s host path with every symbolic link
  // on it followed, as far as it exists; a last name that does not exist
  // stays as it is, and a dangling link gives where it leads. *out is left
  // alone when the path leaves the drive's folder.
  void FollowLinks(const Resolved& r, Resolved* out) {
    // The listings the walk read tell whether any name on the way is a
    // link; when none is, the path is already the true one.
    bool plain = true;
    for (size_t i = 0; i < r.comps.size() && plain; ++i) {
      const Listing* listing = CachedListing(HostOf(r.drive, r.comps, i));
      if (listing == nullptr || !listing->readable) {
        plain = i + 1 == r.comps.size() && !r.last_found;  // a name yet to be made
        break;
      }
      std::string key;
      if (!FoldedDosName(r.comps[i], &key)) {
        plain = false;
        break;
      }
      const auto group = listing->by_fold.find(key);
      if (group == listing->by_fold.end()) {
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

  // The DOS form of a resolved path; false when a directory on the way has
  // no DOS spelling (a working directory named on the host side), since no
  // DOS path could name it again.
  bool FullText(const Resolved& r, std::string* full) const {
    *full += Upper(drives[r.drive].letter);
    *full += ":\\";
    for (size_t i = 0; i < r.comps.size(); ++i) {
      if (i > 0) *full += '\\';
      std::string dos;
      if (!HostNameToDos(r.comps[i], &dos)) return false;
      *full += UpperString(dos);
    }
    return true;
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
  for (OpenFile& f : impl_->files) {
    if (f.fd >= 0) close(f.fd);
  }
  // A held file this run could not delete stays, as after any end; its
  // lock goes, so the next run takes it for a leftover.
  while (!impl_->held.empty()) impl_->Release(&impl_->held.back());
  impl_->CloseDirFds();
  delete impl_;
}

void DosFileSystem::RemoveHeldFilesFromSignal() {
  for (HeldSlot& slot : g_held_slots) {
    struct stat st;
    if (slot.used && lstat(slot.path, &st) == 0 && st.st_dev == slot.dev && st.st_ino == slot.ino) {
      unlink(slot.path);
    }
  }
}

std::vector<Drive> DosFileSystem::HostDrives() {
  Drive c{'C', "/", {}};
  // A working directory that was removed has no path: relative names must
  // then name nothing, never something below the root.
  c.cwd_lost = true;
  if (char* buf = getcwd(nullptr, 0)) {
    c.cwd_lost = buf[0] != '/';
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
  // DOS would open a device, or fail.
  if (NoDosName(LastComponent(text))) return platform::kAccessDenied;
  // A plain file the search returned is opened where the search found it;
  // if it has gone since, the walk below looks again.
  if (access == platform::Access::kRead) {
    const auto it = impl_->returned.find(text);
    std::string folder = impl_->found_dir;
    if (folder.size() > 1) folder.pop_back();
    int err = 0;
    const int dir =
        it == impl_->returned.end() || !it->second.plain ? -1 : impl_->DirFd(folder, &err);
    if (dir >= 0) {
      const int fd =
          openat(dir, it->second.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) return impl_->AddHandle(fd, false, handle);
    }
  }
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
    if (!S_ISREG(st.st_mode) || (write && !Impl::WritableRegular(st))) {
      close(fd);
      return platform::kAccessDenied;
    }
  }
  return impl_->AddHandle(fd, write, handle);
}

DosError DosFileSystem::Create(const Str255& path, platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  impl_->Pause("create");
  const std::string text = PathText(path);
  if (NoDosName(LastComponent(text))) return platform::kAccessDenied;
  Impl::Place at;
  // One file after another in one directory: only the name is looked up.
  if (!impl_->PlaceInMemo(text, &at)) {
    Impl::Resolved r;
    if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
    if (r.comps.empty()) return platform::kAccessDenied;
    if (EndsInSeparator(text)) return platform::kPathNotFound;
    impl_->Remember(text, r);
    at.dir = impl_->ParentOf(r);
    at.name = r.comps.back();
    at.found = r.last_found;
    at.type = r.last_type;
  }
  int err = 0;
  const int dir = impl_->DirFd(at.dir, &err);
  if (dir < 0) return err == ENOENT || err == ENOTDIR ? platform::kPathNotFound : MapErrno(err);
  // A name the listing does not know is new: one exclusive create.
  int fd = -1;
  const DosError made = impl_->CreateAt(dir, at.name, at.found ? at.type : kNoEntry, &fd);
  if (made != platform::kOk) return made;
  impl_->NoteAddedIn(at.dir, at.name, DT_REG);
  return impl_->AddHandle(fd, true, handle);
}

DosError DosFileSystem::CreateNew(const Str255& path, platform::FileHandle* handle) {
  *handle = platform::kNoHandle;
  const std::string text = PathText(path);
  if (NoDosName(LastComponent(text))) return platform::kAccessDenied;
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) return platform::kAccessDenied;
  if (EndsInSeparator(text)) return platform::kPathNotFound;
  const std::string host = impl_->HostOf(r);
  const std::string& name = r.comps.back();
  int err = 0;
  const int dir = impl_->DirFd(impl_->ParentOf(r), &err);
  if (dir < 0) return err == ENOENT || err == ENOTDIR ? platform::kPathNotFound : MapErrno(err);
  // Until the file is in the table of held files, an ending signal could
  // not remove it.
  const EndingSignalsBlocked blocked;
  const int fd =
      openat(dir, name.c_str(),
             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ENOENT ? platform::kPathNotFound : MapErrno(errno);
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
  impl_->NoteAdded(r, DT_REG);
  if (!impl_->Hold(host, mine)) {
    unlinkat(dir, name.c_str(), 0);
    close(fd);
    return platform::kTooManyOpenFiles;
  }
  const DosError added = impl_->AddHandle(fd, true, handle);
  if (added != platform::kOk) {
    // AddHandle closed the descriptor; the file must not outlive it.
    unlinkat(dir, name.c_str(), 0);
    impl_->Release(&impl_->held.back());
    impl_->NoteRemoved(r);
    return added;
  }
  OpenFile* f = impl_->Slot(*handle);
  f->held = true;
  f->id_known = true;
  f->dev = mine.st_dev;
  f->ino = mine.st_ino;
  return platform::kOk;
}

DosError DosFileSystem::Read(platform::FileHandle handle, void* buffer, uint16_t count,
                             uint16_t* got) {
  *got = 0;
  OpenFile* f = impl_->Slot(handle);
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

DosError DosFileSystem::Write(platform::FileHandle handle, const void* buffer, uint16_t count,
                              uint16_t* written) {
  *written = 0;
  impl_->Pause("write");
  OpenFile* f = impl_->Slot(handle);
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

DosError DosFileSystem::Seek(platform::FileHandle handle, platform::SeekFrom from, int32_t offset,
                             int32_t* position) {
  OpenFile* f = impl_->Slot(handle);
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

DosError DosFileSystem::Close(platform::FileHandle handle) {
  OpenFile* f = impl_->Slot(handle);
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
    if (Impl::Held* h = impl_->FindHeld(st)) {
      h->parked_fd = host_fd;
      return err;
    }
  }
  if (close(host_fd) != 0 && errno != EINTR && err == platform::kOk) err = MapErrno(errno);
  return err;
}

DosError DosFileSystem::Commit(platform::FileHandle handle) {
  OpenFile* f = impl_->Slot(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  // Pipes and terminals cannot be synced and need not be.
  if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) return MapErrno(errno);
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
  // A link is removed itself, whatever it leads to.
  if (!S_ISLNK(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return platform::kAccessDenied;
  }
  if (Impl::Held* h = impl_->FindHeld(st)) {
    // This run's own: nobody else can have put another file at its name.
    const EndingSignalsBlocked blocked;
    if (unlink(host.c_str()) != 0) return MapErrno(errno);
    impl_->Release(h);
    impl_->NoteRemoved(r);
    return platform::kOk;
  }
  // The name this run made a file under leads to another one now: that is
  // not this run's to remove.
  if (impl_->HeldAt(host) != nullptr) return platform::kAccessDenied;
  int fd = -1;
  if (S_ISREG(st.st_mode)) {
    // Another run's file at work holds its lock; a killed run's leftover
    // does not.
    fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat now;
      if ((flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && !impl_->OpenHere(st)) ||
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
  impl_->NoteRemoved(r);
  return platform::kOk;
}

DosError DosFileSystem::Replace(const Str255& from, const Str255& to) {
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
  struct stat st;
  if (stat(dst_host.c_str(), &st) == 0) {
    if (!Impl::WritableRegular(st)) return platform::kAccessDenied;
  }
  int rc;
  int rename_err = 0;
  bool placed = true;  // the name taken leads to the file that was moved
  {
    // A held file gives up its hold in the same moment it takes its place.
    const EndingSignalsBlocked blocked;
    struct stat sst;
    const bool there = lstat(src_host.c_str(), &sst) == 0;
    // A link is never moved, whatever it leads to: no replace sets one aside.
    if (there && S_ISLNK(sst.st_mode)) return platform::kAccessDenied;
    // A file this run made moves only while its name still leads to it:
    // another process may have put something else there.
    Impl::Held* h = impl_->HeldAt(src_host);
    if (h != nullptr && (!there || sst.st_dev != h->dev || sst.st_ino != h->ino)) {
      return platform::kAccessDenied;
    }
    if (h == nullptr && there) h = impl_->FindHeld(sst);
    impl_->Pause("rename");
    rc = rename(src_host.c_str(), dst_host.c_str());
    if (rc != 0 && errno == ENOENT && h == nullptr && impl_->Refresh(from_text, &src)) {
      src_host = impl_->HostOf(src);
      rc = rename(src_host.c_str(), dst_host.c_str());
    }
    rename_err = errno;
    if (rc == 0 && h != nullptr) {
      // Between the look and the rename the name may have changed hands
      // once more; success only when the new name leads to the held file.
      struct stat now;
      placed = lstat(dst_host.c_str(), &now) == 0 && now.st_dev == h->dev && now.st_ino == h->ino;
      if (placed) {
        impl_->Release(h);
      } else if (S_ISLNK(now.st_mode)) {
        // A link moved in is taken out again; nothing it leads to changes.
        unlink(dst_host.c_str());
      }
    }
  }
  if (rc != 0) {
    const int err = rename_err;
    struct stat there;
    if (err == ENOENT && lstat(src_host.c_str(), &there) == 0) return platform::kPathNotFound;
    return impl_->Failure(src, err);
  }
  const unsigned char type = src.last_found ? src.last_type : static_cast<unsigned char>(DT_REG);
  impl_->NoteRemoved(src);
  impl_->NoteAdded(dst, type);
  if (!placed) return platform::kAccessDenied;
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
  path->Clear();
  if (impl_->drives[impl_->current].cwd_lost) return platform::kPathNotFound;
  Impl::Resolved r;
  r.drive = impl_->current;
  r.comps = impl_->drives[impl_->current].cwd;
  std::string full;
  const bool named = impl_->FullText(r, &full);
  AssignStr(path, full);
  // A cut-off path would name another directory.
  return !named || full.size() > 255 ? platform::kPathNotFound : platform::kOk;
}

DosError DosFileSystem::ChangeDir(const Str255& path) {
  const std::string text = PathText(path);
  std::string_view rest = text;
  size_t drive = 0;
  if (!impl_->SplitDrive(&rest, &drive)) return platform::kInvalidDrive;
  impl_->current = drive;
  ++impl_->generation;
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  struct stat st;
  int rc = stat(impl_->HostOf(r).c_str(), &st);
  if (rc != 0 && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(text, &r)) {
    rc = stat(impl_->HostOf(r).c_str(), &st);
  }
  if (rc != 0 || !S_ISDIR(st.st_mode)) return platform::kPathNotFound;
  impl_->drives[drive].cwd = r.comps;
  impl_->drives[drive].cwd_lost = false;
  return platform::kOk;
}

DosError DosFileSystem::MakeDir(const Str255& path) {
  const std::string text = PathText(path);
  // DOS answers "access denied" for a name it cannot make.
  if (NoDosName(LastComponent(text))) return platform::kAccessDenied;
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
  ++impl_->generation;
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
  impl_->returned.clear();
  const std::string text = PathText(mask);
  std::string_view rest = text;
  size_t drive = 0;
  if (!impl_->SplitDrive(&rest, &drive)) return platform::kPathNotFound;
  const size_t drive_len = text.size() - rest.size();
  size_t cut = rest.size();
  while (cut > 0 && !IsSeparator(rest[cut - 1])) --cut;
  const std::string dir_text = text.substr(0, drive_len + cut);
  impl_->found_dos_dir = dir_text;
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
  std::vector<Impl::Candidate> hits;
  const uint8_t excluded = static_cast<uint8_t>(
      ~attr_mask & (platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory));
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.Add(name, e->d_type);
    const bool hidden = name[0] == '.';
    if (hidden && (excluded & platform::kAttrHidden) != 0) continue;
    // A name with no DOS form is still listed, with its odd bytes as <XX>:
    // never a DOS name, so the caller refuses it rather than miss it.
    std::string upper;
    HostNameToDos(name, &upper);
    upper = UpperString(upper);
    if (pattern.empty() || !MatchMask(pattern, upper)) continue;
    if (e->d_type == DT_DIR && (excluded & platform::kAttrDirectory) != 0) continue;
    const bool special =
        e->d_type == DT_FIFO || e->d_type == DT_SOCK || e->d_type == DT_CHR || e->d_type == DT_BLK;
    if (special && (excluded & platform::kAttrSystem) != 0) continue;
    hits.push_back(Impl::Candidate{name, std::move(upper), hidden});
  }
  closedir(d);
  impl_->found_dir = impl_->HostOf(r);
  if (impl_->found_dir.back() != '/') impl_->found_dir += '/';
  impl_->listings[impl_->HostOf(r)] = std::move(listing);
  ++impl_->generation;
  // Byte order of the names as shown, so a directory always lists the same.
  std::sort(hits.begin(), hits.end(), [](const Impl::Candidate& a, const Impl::Candidate& b) {
    const std::string_view an(a.upper.data(), std::min<size_t>(a.upper.size(), Str255::kMax));
    const std::string_view bn(b.upper.data(), std::min<size_t>(b.upper.size(), Str255::kMax));
    if (an != bn) return an < bn;
    return a.name < b.name;
  });
  impl_->found = std::move(hits);
  impl_->found_excluded = excluded;
  return FindNext(entry);
}

DosError DosFileSystem::FindNext(platform::FindEntry* entry) {
  while (impl_->found_next < impl_->found.size()) {
    const Impl::Candidate& c = impl_->found[impl_->found_next++];
    const std::string path = impl_->found_dir + c.name;
    platform::FindEntry hit;
    struct stat st;
    bool looked = false;
    if (stat(path.c_str(), &st) == 0) {
      looked = true;
      hit.attr = AttrOf(st, c.hidden);
      hit.size = S_ISREG(st.st_mode)
                     ? (st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size))
                     : 0;
    } else if (lstat(path.c_str(), &st) == 0) {
      // A link that leads nowhere (or round in a loop).
      hit.attr =
          static_cast<uint8_t>(platform::kAttrSystem | (c.hidden ? platform::kAttrHidden : 0));
      hit.size = 0;
    } else {
      continue;  // gone since it was listed
    }
    if ((hit.attr & impl_->found_excluded) != 0) continue;
    AssignStr(&hit.name, c.upper);
    if (looked) {
      impl_->returned[impl_->found_dos_dir + std::string(hit.name.Chars(), hit.name.Length())] =
          Impl::Returned{c.name, st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
    }
    *entry = hit;
    return platform::kOk;
  }
  return platform::kNoMoreFiles;
}

DosError DosFileSystem::SameFile(const Str255& path, platform::FileHandle handle, bool* same) {
  *same = false;
  OpenFile* f = impl_->Slot(handle);
  if (f == nullptr) return platform::kInvalidHandle;
  const std::string text = PathText(path);
  if (!Impl::Identify(f)) return MapErrno(errno);
  // A file the search returned was looked at already.
  const auto it = impl_->returned.find(text);
  if (it != impl_->returned.end()) {
    *same = it->second.dev == f->dev && it->second.ino == f->ino;
    return platform::kOk;
  }
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty() || EndsInSeparator(text)) return platform::kOk;
  const std::string host = impl_->HostOf(r);
  // A name its directory's listing does not hold names nothing; a file made
  // there since is new, so it is not this one either.
  if (!r.last_found) {
    const Impl::Listing* listing = impl_->CachedListing(impl_->ParentOf(r));
    if (listing != nullptr && listing->readable) return platform::kOk;
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? platform::kOk : MapErrno(errno);
  }
  *same = st.st_dev == f->dev && st.st_ino == f->ino;
  return platform::kOk;
}

DosError DosFileSystem::FullPath(const Str255& path, Str255* full) {
  const std::string given = PathText(path);
  Impl::Resolved r;
  // Relative to a working directory that is gone, a name has no full form.
  if (!impl_->Resolve(given, false, &r)) {
    return r.unanchored ? platform::kFileNotFound : platform::kInvalidDrive;
  }
  // The true name: the host spelling of what exists, links followed.
  Impl::Resolved matched;
  if (impl_->Resolve(given, true, &matched)) impl_->FollowLinks(matched, &r);
  std::string text;
  if (!impl_->FullText(r, &text) || text.size() > 255) return platform::kPathNotFound;
  AssignStr(full, text);
  return platform::kOk;
}

void DosFileSystem::PauseAt(const std::string& point, int nth) {
  impl_->pause_point = point;
  impl_->pause_left = nth;
}

std::string DosFileSystem::HostPath(const Str255& path) {
  Impl::Resolved r;
  if (!impl_->Resolve(PathText(path), true, &r)) return std::string();
  return impl_->HostOf(r);
}

int DosFileSystem::OpenHandleCount() const {
  int n = 0;
  for (const OpenFile& f : impl_->files) n += f.fd >= 0 ? 1 : 0;
  return n;
}

void DosFileSystem::ForgetListings() {
  impl_->listings.clear();
  ++impl_->generation;
  impl_->returned.clear();
  // A directory may have been replaced by another of the same name.
  impl_->CloseDirFds();
}

}  // namespace hostview
