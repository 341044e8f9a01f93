// The host view's inside: what its parts share, grouped by the part (the
// .cpp file of this folder) that defines it. Nothing outside this folder
// includes it.
#ifndef MORVANE_PLATFORM_HOSTVIEW_INTERNAL_H
#define MORVANE_PLATFORM_HOSTVIEW_INTERNAL_H

#include <dirent.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/hostview/host_view.h"

namespace hostview {

using platform::DosError;
using platform::FileHandle;

// --- dos_names.cpp: names DOS cannot hold, and how a DOS path reaches the
// host.

// A file name must end in a name: "NEW\" never makes or opens a file NEW.
bool EndsInSeparator(const std::string& text);
std::string UpperString(std::string_view s);
// The last component of a DOS path: what a call makes or opens.
std::string_view LastComponent(std::string_view text);
// A name no DOS file can have: a wildcard, a control code or one of |<>"
// in it, or a device's name (which DOS opens whatever the extension), so
// the view neither makes nor opens one.
bool NoDosName(std::string_view name);
// The key a host name is matched by: its DOS spelling in upper case. False
// for a name with no DOS spelling, which no DOS path can reach.
bool FoldedDosName(const std::string& host, std::string* key);
// "." or "..", which every host directory lists and no search returns.
inline bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
// The DOS path as the host sees it: DOS strings are ASCIIZ, so a NUL ends
// the path; the bytes behind it never reach a host call.
std::string PathText(const Str255& path);
// The same, without a copy: valid while `path` is.
std::string_view PathView(const Str255& path);
// Text into a DOS string, cut at 255 characters.
void AssignStr(Str255* out, const std::string& text);

// --- entries.cpp: what a host entry is in DOS terms.

// What a directory entry is, as readdir reports it; kNoEntry for a name
// known not to exist.
constexpr unsigned char kNoEntry = 0xFF;
unsigned char EntryType(const struct stat& st);
uint8_t AttrOf(const struct stat& st, bool hidden);
// Attributes of a host entry, symbolic links followed; a link whose target
// is missing is a system entry. Fails only when there is no entry at all.
bool HostAttributes(const std::string& host, bool hidden, uint8_t* attr, uint32_t* size, int* err);
// Read-only in the DOS sense: the owner may not write. Decided from the
// mode bits, so root is refused as everyone else.
bool WritableRegular(const struct stat& st);
// A write that found the disk full: a short count, as DOS reports it.
bool DiskFull(int err);

// --- listings.cpp: the listing cache.

// The host names of one DOS spelling and what each is, in byte order. A
// group nearly always holds one name, kept in place: a listing costs no
// node per name beyond its own entry.
class NameGroup {
 public:
  using Entry = std::pair<std::string, unsigned char>;
  const Entry* begin() const { return many_ ? many_->data() : &one_; }
  const Entry* end() const { return begin() + size(); }
  Entry* begin() { return many_ ? many_->data() : &one_; }
  Entry* end() { return begin() + size(); }
  size_t size() const { return many_ ? many_->size() : (has_one_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // The entry of `name`; end() when there is none.
  Entry* find(const std::string& name);
  const Entry* find(const std::string& name) const {
    return const_cast<NameGroup*>(this)->find(
        name);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  // What `name` is, made (as DT_UNKNOWN) where it was not there.
  unsigned char& operator[](const std::string& name);
  // As (*this)[name] = type, taking the name over.
  void Set(std::string name, unsigned char type);
  void erase(const std::string& name);

 private:
  Entry one_;
  bool has_one_ = false;
  std::unique_ptr<std::vector<Entry>> many_;  // once a second name came
};

// Names of one host directory, grouped by their DOS spelling in upper case;
// within a group in byte order, so the first is the case-insensitive match.
// Names with no DOS spelling are left out.
struct Listing {
  // False for a directory that exists but cannot be read: its names are
  // taken as spelled.
  bool readable = true;

  // The names by their DOS spelling in upper case.
  std::unordered_map<std::string, NameGroup>& Folds() const {
    if (!read_.empty()) Group();
    return by_fold_;
  }
  // How many names it holds, or about (a name read twice counts twice).
  size_t SizeHint() const { return by_fold_.size() + read_.size(); }
  void Reserve(size_t names) { read_.reserve(names); }
  void Add(const std::string& name, unsigned char type);
  // Add, with `key` the name's FoldedDosName already.
  void AddFolded(std::string key, const std::string& name, unsigned char type);
  // A name a search read, with `key` its FoldedDosName: grouped only when
  // the listing is first looked in, which most searches' listings never are.
  void AddRead(const std::string& key, const std::string& name, unsigned char type) {
    read_.emplace_back(key, name, type);
  }
  void Remove(const std::string& name);
  // Reads a host directory; false when it cannot be read.
  static bool Read(const std::string& dir, Listing* out, int* err);
  // Which names it holds: new for each listing made and each change to one,
  // so that a search can tell that the listing it handed over is as read.
  uint64_t Stamp() const { return stamp_; }

 private:
  static uint64_t NextStamp();
  uint64_t stamp_ = NextStamp();
  struct ReadName {
    ReadName(const std::string& k, const std::string& n, unsigned char t)
        : key(k), name(n), type(t) {}
    std::string key;
    std::string name;
    unsigned char type;
  };
  void Group() const;
  mutable std::unordered_map<std::string, NameGroup> by_fold_;
  mutable std::vector<ReadName> read_;  // in the order read, not yet in by_fold_
};

class ListingCache {
 public:
  // The listing of a host directory, read on first need; null when there
  // is no such directory (that is not cached).
  Listing* Get(const std::string& dir, bool* from_cache, int* err);
  // The listing when it is cached; null otherwise.
  Listing* Cached(const std::string& dir);
  // Takes `listing` as what `dir` holds now.
  void Put(const std::string& dir, Listing listing);
  void Drop(const std::string& dir);
  void DropAll();
  // A name made in `dir`, or one gone from it.
  void Added(const std::string& dir, const std::string& name, unsigned char type);
  // `plain`: the name was a regular file, which changes how no directory
  // path resolves.
  void Removed(const std::string& dir, const std::string& name, bool plain);
  // Something a resolution depends on changed outside the cache (a current
  // directory).
  void Changed() { ++generation_; }
  // Changes whenever a cached listing is read, dropped or changed in a way
  // that can change how a directory path resolves, and with Changed().
  uint64_t Generation() const { return generation_; }

 private:
  std::unordered_map<std::string, Listing> listings_;
  uint64_t generation_ = 0;
};

// --- search.cpp: find first and next.

struct Search {
  // The search in progress: names that passed the mask and what their
  // directory entry tells, in the order they are returned; each is looked
  // at (size, mode bits, the target of a link) only when its turn comes.
  struct Candidate {
    Candidate(std::string&& n, std::string&& u, bool h)
        : name(std::move(n)), upper(std::move(u)), hidden(h) {}
    std::string name;
    std::string upper;
    bool hidden;
  };
  std::string dir;               // host folder, ending in '/'
  std::string folder;            // the same without it, as DirFds knows it
  std::string path;              // the entry at its turn, where the folder cannot be opened
  std::vector<Candidate> found;  // as read
  // The fixed order: each candidate's first 8 bytes of its name shown, as a
  // number, and its place in `found`. The first is in place once the search
  // is made, the rest once a second name is asked for.
  std::vector<std::pair<uint64_t, uint32_t>> order;
  bool ordered = false;
  size_t next = 0;
  uint8_t excluded = 0;
  // What the last search read, every entry but . and .. in the order read:
  // the same search made again on a folder that lists the same entries,
  // whose listing no one changed since, takes the candidates found before
  // as they are instead of converting and matching every name again.
  struct Read {
    Read(const std::string& n, unsigned char t) : name(n), type(t) {}
    std::string name;
    unsigned char type;
  };
  std::vector<Read> read;
  bool read_valid = false;
  std::string read_dir;
  std::string read_pattern;
  uint8_t read_excluded = 0;
  uint64_t read_stamp = 0;
  // The files the search returned, by the DOS path a caller names them with
  // (the search's directory as given, then the name returned): where each
  // lies on the host and which file it was when the search looked at it, so
  // that opening it or asking whether it is an open file needs no second
  // walk of its path.
  struct Returned {
    std::string name;  // host spelling, in dir
    dev_t dev;
    ino_t ino;
    bool plain;  // a regular file, links followed
  };
  std::string dos_dir;
  // By the name returned (every path a caller names them with starts with
  // dos_dir), in the order returned, which is the byte order of those
  // names: two host names shown alike come one after the other, and the
  // later stands for both. Where the last answer lay: a caller asks about
  // the file just returned, or opens them one after another in that order.
  std::vector<std::pair<std::string, Returned>> returned;
  size_t hint = 0;
  // The file the search returned under the DOS path `text`; null otherwise.
  const Returned* Find(std::string_view text);
  void ForgetReturned() {
    returned.clear();
    hint = 0;
  }
};

// --- open_files.cpp: open files.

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

  // Which host file this is; false when the host cannot say.
  bool Identify();
};

class OpenFiles {
 public:
  ~OpenFiles();
  // The open file of `handle`; null for a handle that is not open.
  OpenFile* Get(FileHandle handle);
  // Takes `fd` as a new handle; closes it when the table is full.
  DosError Add(int fd, bool writable, FileHandle* handle);
  // Whether the file `st` describes is open here (so a lock on it may be
  // this run's own); with `reading`, open for reading only.
  bool Has(const struct stat& st, bool reading);
  int Count() const;

 private:
  std::vector<OpenFile> files_;  // slot i is handle kFirstHandle + i; fd -1 when free
};

// Host directories opened once, for opening the files in them relative to
// the directory rather than walking the whole path each time.
class DirFds {
 public:
  ~DirFds() { CloseAll(); }
  // A descriptor of the host directory `dir` (symbolic links on the way
  // followed, as a path open would); -1 with the errno in *err.
  int Get(const std::string& dir, int* err);
  // The folder at `dir` was removed, or may have been made anew.
  void Drop(const std::string& dir);
  void CloseAll();

 private:
  std::unordered_map<std::string, int> fds_;
  // The one asked for last: a run asks for one folder many times in a row.
  std::string last_dir_;
  int last_fd_ = -1;
};

// --- held_files.cpp: temporaries held for this run.

// The signals that end a run from outside, held back while a held file is
// renamed or removed, so that the handler never removes a name that has
// just changed hands.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Files made by CreateNew and not yet replaced or deleted. Their descriptor
// holds an exclusive lock, kept after the DOS handle is closed (parked), so
// that another run can tell them from a killed run's leftover.
class HeldFiles {
 public:
  struct Held {
    std::string host;
    dev_t dev;
    ino_t ino;
    int slot;            // in the table a signal handler reads
    int parked_fd = -1;  // the descriptor left after the handle was closed
  };

  // A held file this run could not delete stays, as after any end; its
  // lock goes, so the next run takes it for a leftover.
  ~HeldFiles();
  // Takes a new file as held; false when the table is full.
  bool Hold(const std::string& host, const struct stat& st, const std::string& folder);
  // The held file is replaced or gone: its lock and its slot go too.
  void Release(Held* h);
  Held* Find(const struct stat& st);
  // The held file that was made under this host path.
  Held* At(const std::string& host);
  Held* Last() { return &held_.back(); }
  static void RemoveFromSignal();

 private:
  std::vector<Held> held_;
};

// --- The view itself: the drive table and the parts' state, with what
// joins them.

struct HostView::Impl {
  // --- resolve.cpp
  // A DOS path taken apart against the drive table and the host.
  struct Resolved {
    size_t drive = 0;
    std::vector<std::string> comps;  // host spelling, below the drive root
    bool last_found = false;         // the last component matched a host name
    unsigned char last_type = DT_UNKNOWN;
    std::vector<std::string> cached_dirs;  // listings taken from the cache
    // The same where the walk memo answered: shared with it, not copied.
    std::shared_ptr<const std::vector<std::string>> memo_dirs;
    const std::vector<std::string>& CachedDirs() const {
      return memo_dirs ? *memo_dirs : cached_dirs;
    }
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
  // Each drive's directory at start, the folder the process stands in: the
  // twins on the way to it are told apart by it even after the view has
  // changed the drive's directory (as a walk that makes folders does).
  std::vector<std::vector<std::string>> homes;
  size_t current = 0;

  // The directory a path was last resolved in: within one generation of
  // the listing cache the next name there needs only its own look-up, as a
  // run names the files of one folder one after another.
  struct WalkMemo {
    uint64_t generation = ~uint64_t{0};
    std::string text;  // the DOS text of the directory, its last separator included
    size_t drive = 0;
    std::vector<std::string> comps;  // the directory's, host spelling
    std::string host;                // the directory on the host
    // The listings the walk to its names took.
    std::shared_ptr<const std::vector<std::string>> listed;
  } walk_memo;
  bool ResolveInMemo(std::string_view text, Resolved* out);
  void RememberWalk(std::string_view text, const Resolved& r, std::vector<std::string> listed);

  bool FindDrive(char letter, size_t* index) const;
  // Splits off a leading "X:"; false when it names no drive of the table.
  bool SplitDrive(std::string_view* text, size_t* drive) const;
  bool Resolve(std::string_view text, bool match, Resolved* out);
  bool OnTheWayToCurrent(const Resolved& r, std::string_view comp) const;
  const std::string* WayName(const Resolved& r) const;
  bool Refresh(std::string_view text, Resolved* r);
  static DosError ResolveFailure(const Resolved& r);
  DosError Failure(const Resolved& r, int err) const;
  std::string HostOf(size_t drive, const std::vector<std::string>& comps, size_t count) const;
  std::string HostOf(const Resolved& r) const { return HostOf(r.drive, r.comps, r.comps.size()); }
  std::string ParentOf(const Resolved& r) const {
    return HostOf(r.drive, r.comps, r.comps.empty() ? 0 : r.comps.size() - 1);
  }
  bool FullText(const Resolved& r, std::string* full) const;

  // --- listings.cpp
  ListingCache listings;
  // The directory files were last made in, resolved: within one generation
  // the next file there needs only its own name looked up.
  struct DirMemo {
    uint64_t generation = ~uint64_t{0};
    std::string text;  // the DOS text of the directory, its last separator included
    std::string host;
    // Its cached listing: a cached listing stays where it is while the
    // generation stands.
    Listing* listing = nullptr;
  } dir_memo;
  // A file's place: its host directory and its host name there, and what
  // the directory's listing says stands at that name.
  struct Place {
    const std::string* dir = nullptr;  // the memo's, or own_dir
    std::string own_dir;
    std::string name;
    bool found = false;
    unsigned char type = DT_UNKNOWN;
    Listing* listing = nullptr;  // the directory's cached listing, where the memo gave it
  };
  bool PlaceInMemo(std::string_view text, Place* out);
  void Remember(const std::string& text, const Resolved& r);
  // `parent`, where given, is ParentOf(r).
  void NoteAdded(const Resolved& r, unsigned char type, const std::string* parent = nullptr);
  void NoteRemoved(const Resolved& r, bool plain, const std::string* parent = nullptr);

  // --- search.cpp
  Search search;

  // --- open_files.cpp
  OpenFiles files;
  DirFds dir_fds;
  // Opens the file `r` names relative to its directory; -1 and errno as open.
  int OpenIn(const Resolved& r, int flags);

  // --- held_files.cpp
  HeldFiles held;
  // The folders this view made, by host path.
  std::vector<std::string> made_dirs;

  // --- links.cpp
  bool ReliedOn(const struct stat& st);
  DosError CreateAt(int dir, const std::string& name, unsigned char type, int* out);
  // Create and CreateFresh: `fresh` makes a name that is taken kFileExists.
  DosError CreateFile(const Str255& path, bool fresh, FileHandle* handle);
  // Replace and ReplaceUnsynced: `durable` waits for the directory.
  DosError ReplaceFile(const Str255& from, const Str255& to, bool durable);
  void FollowLinks(const Resolved& r, Resolved* out);

  // --- host_view.cpp
  Probe probe = nullptr;
  void Pause(const char* point) {
    if (probe != nullptr) probe(point);
  }
};

}  // namespace hostview

#endif  // MORVANE_PLATFORM_HOSTVIEW_INTERNAL_H
