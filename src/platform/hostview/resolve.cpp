// Host view, resolving DOS paths and matching case: a DOS path is taken
// apart against the drive table and walked component by component, each
// name matched to the one host name of its directory that has the same DOS
// spelling in upper case. Where several host names differ only in case, none
// is taken (unless one is on the way to the current directory): the walk
// fails rather than guess. The folders on the way to the current directory
// are taken as the host spelled them, without reading the folders above
// them. A name that exists nowhere is spelt in upper case,
// as DOS makes every name. Each drive keeps its own current directory; a
// current directory that was gone at start anchors no relative name. The
// directory calls of the seam (current directory, change, make, attributes,
// full path) are made here.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hostview/internal.h"
#include "platform/pc/cp437.h"
#include "util/dos_rules.h"

namespace hostview {

bool HostView::Impl::FindDrive(char letter, size_t* index) const {
  const char want = UpperLetter(letter);
  for (size_t i = 0; i < drives.size(); ++i) {
    if (UpperLetter(drives[i].letter) == want) {
      *index = i;
      return true;
    }
  }
  return false;
}

bool HostView::Impl::SplitDrive(std::string_view* text, size_t* drive) const {
  *drive = current;
  if (text->size() >= 2 && (*text)[1] == ':') {
    if (!FindDrive((*text)[0], drive)) return false;
    text->remove_prefix(2);
  }
  return true;
}

std::string HostView::Impl::HostOf(size_t drive, const std::vector<std::string>& comps,
                                   size_t count) const {
  std::string host = drives[drive].host_root;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) host = "/";
  for (size_t i = 0; i < count && i < comps.size(); ++i) {
    if (host.back() != '/') host += '/';
    host += comps[i];
  }
  return host;
}

// The host name of the folder at the next depth after `r`'s components on
// the way to the drive's current directory, or to the one the process
// started in; null where `r` is on neither way.
const std::string* HostView::Impl::WayName(const Resolved& r) const {
  const Drive& d = drives[r.drive];
  const size_t depth = r.comps.size();
  const std::vector<std::string>* ways[] = {d.cwd_lost ? nullptr : &d.cwd, &homes[r.drive]};
  for (const std::vector<std::string>* way : ways) {
    if (way != nullptr && depth < way->size() &&
        std::equal(r.comps.begin(), r.comps.end(), way->begin())) {
      return &(*way)[depth];
    }
  }
  return nullptr;
}

// Whether DOS component `comp`, the next after `r`'s components, names the
// folder of the current directory's path at that depth.
bool HostView::Impl::OnTheWayToCurrent(const Resolved& r, std::string_view comp) const {
  const std::string* way = WayName(r);
  std::string folded;
  return way != nullptr && FoldedDosName(*way, &folded) && folded == UpperString(comp);
}

// Resolves DOS `text` component by component into host names. With `match`
// each component is looked up in its host directory (the one host name
// that matches it case-insensitively; several names that differ only in
// case fail the walk unless one is on the way to the current directory);
// a name that exists nowhere is spelt in upper case, as DOS makes every
// name, in UTF-8. Where a directory cannot be listed, or without `match`,
// the spelling is as given.
namespace {

// Where the last name of `text` starts when it is a plain ASCII name behind
// a directory (no separator, colon, "." or ".."), the kind a walk memo
// answers; 0 otherwise.
size_t PlainLastName(std::string_view text) {
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1], true)) --cut;
  if (cut == 0 || cut == text.size()) return 0;
  for (size_t i = cut; i < text.size(); ++i) {
    const char c = text[i];
    if (c < 0x21 || c > 0x7E || c == ':') return 0;
  }
  const std::string_view name = text.substr(cut);
  return name == "." || name == ".." ? 0 : cut;
}

}  // namespace

// The walk of `text` from the memo of its directory; false when the memo
// does not apply and the whole walk must be made.
bool HostView::Impl::ResolveInMemo(std::string_view text, Resolved* out) {
  if (walk_memo.generation != listings.Generation()) return false;
  const size_t cut = PlainLastName(text);
  if (cut == 0 || cut != walk_memo.text.size() || text.compare(0, cut, walk_memo.text) != 0) {
    return false;
  }
  const Listing* listing = listings.Cached(walk_memo.host);
  if (listing == nullptr || !listing->readable) return false;
  std::string upper = UpperString(text.substr(cut));
  const auto group = listing->Folds().find(upper);
  // Names that differ only in case: the walk decides.
  if (group != listing->Folds().end() && group->second.size() > 1) return false;
  *out = Resolved();
  out->drive = walk_memo.drive;
  // Room for the name too: no second allocation for the push below.
  out->comps.reserve(walk_memo.comps.size() + 1);
  out->comps.assign(walk_memo.comps.begin(), walk_memo.comps.end());
  out->memo_dirs = walk_memo.listed;
  if (group == listing->Folds().end()) {
    out->comps.push_back(std::move(upper));  // new, so in upper case
  } else {
    out->comps.push_back(group->second.begin()->first);
    out->last_found = true;
    out->last_type = group->second.begin()->second;
  }
  return true;
}

// Keeps the directory of `r`, a walk of `text` whose last name was looked
// up in its directory's listing, for the next name there.
void HostView::Impl::RememberWalk(std::string_view text, const Resolved& r,
                                  std::vector<std::string> listed) {
  const size_t cut = PlainLastName(text);
  if (cut == 0 || r.comps.empty() || r.host_error != 0 || listed.empty()) return;
  std::string dir = ParentOf(r);
  if (listed.back() != dir) return;
  const Listing* listing = listings.Cached(dir);
  if (listing == nullptr || !listing->readable) return;
  walk_memo.generation = listings.Generation();
  walk_memo.text.assign(text.substr(0, cut));
  walk_memo.drive = r.drive;
  walk_memo.comps.assign(r.comps.begin(), r.comps.end() - 1);
  walk_memo.host = std::move(dir);
  walk_memo.listed = std::make_shared<const std::vector<std::string>>(std::move(listed));
}

bool HostView::Impl::Resolve(std::string_view text, bool match, Resolved* out) {
  if (match && ResolveInMemo(text, out)) return true;
  const std::string_view whole = text;
  // Every listing the walk looks a name up in, cached or read now.
  std::vector<std::string> listed;
  *out = Resolved();
  if (!SplitDrive(&text, &out->drive)) return false;
  if (text.empty() || !IsSeparator(text[0], true)) {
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
    while (i < text.size() && IsSeparator(text[i], true)) ++i;
    size_t j = i;
    while (j < text.size() && !IsSeparator(text[j], true)) ++j;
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
    std::string name = pc::DosNameToHost(comp);
    out->last_found = false;
    out->last_type = DT_UNKNOWN;
    // A name follows (not "." or ".."), so what this one is never shows.
    const size_t next = std::min(text.find_first_not_of("\\/", i), text.size());
    const std::string_view after = text.substr(next, text.find_first_of("\\/", next) - next);
    const bool named_after = !after.empty() && after != "." && after != "..";
    if (host_known && named_after && OnTheWayToCurrent(*out, comp)) {
      // The host spelled this folder when it became the current one: no
      // need to read the folder above it (a large /tmp) to find it again.
      out->comps.push_back(*WayName(*out));
      continue;
    }
    if (host_known) {
      const std::string dir = HostOf(*out);
      bool from_cache = false;
      int err = 0;
      Listing* listing = listings.Get(dir, &from_cache, &err);
      if (from_cache) out->cached_dirs.push_back(dir);
      if (listing != nullptr) listed.push_back(dir);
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
        auto group = listing->Folds().find(UpperString(comp));
        if (group == listing->Folds().end()) {
          // Nothing below a missing name can exist.
          host_known = false;
          missing = true;
        } else {
          auto pick = group->second.begin();
          if (group->second.size() > 1) {
            // The host spelled the current directory and the one the
            // process stands in; anything else that differs only in case
            // (a link OUT beside a folder out) is a guess.
            const std::string* way = WayName(*out);
            pick = way == nullptr ? group->second.end() : group->second.find(*way);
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
    if (missing) name = pc::DosNameToHost(UpperString(comp));
    out->comps.push_back(std::move(name));
  }
  if (match) RememberWalk(whole, *out, std::move(listed));
  return true;
}

// After a host call failed for a name that should have been there: drops
// the cached listings the resolution relied on and resolves afresh. True
// when the fresh walk gives another host path, worth a second attempt.
bool HostView::Impl::Refresh(std::string_view text, Resolved* r) {
  // A copy: the walks below may give the memo other listings.
  const std::vector<std::string> cached_dirs = r->CachedDirs();
  if (cached_dirs.empty()) return false;
  listings.Changed();
  const std::string before = HostOf(*r);
  Resolved again;
  // The deepest directory the walk took from the cache is read again first
  // (the name's own, or the one where a name on the way was missing): while
  // it is still there, the directories above it led to it and need no
  // second read (a large /tmp would cost more than the call that failed).
  // One gone on the way makes every listing the walk took suspect.
  const std::string& deepest = cached_dirs.back();
  bool walked = false;
  if (!r->comps.empty()) {
    listings.Drop(deepest);
    const bool resolved = Resolve(text, true, &again);
    const Listing* fresh = listings.Cached(deepest);
    walked = fresh != nullptr;
    if (walked && !resolved) return false;
  }
  if (!walked) {
    for (const std::string& dir : cached_dirs) listings.Drop(dir);
    if (!Resolve(text, true, &again)) return false;
  }
  const bool changed = HostOf(again) != before;
  *r = std::move(again);
  return changed;
}

// A walk that failed: an unknown drive, or a directory that could not be
// read.
DosError HostView::Impl::ResolveFailure(const Resolved& r) {
  if (r.ambiguous) return platform::kAccessDenied;
  return r.host_error != 0 ? MapErrno(r.host_error) : platform::kPathNotFound;
}

// A host failure for a name; a missing name is told from a missing
// directory on the way to it.
DosError HostView::Impl::Failure(const Resolved& r, int err) const {
  if (err == ENOENT) {
    struct stat st;
    if (stat(ParentOf(r).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return platform::kPathNotFound;
    }
  }
  return MapErrno(err);
}

// The DOS form of a resolved path; false when a directory on the way has
// no DOS spelling (a working directory named on the host side), since no
// DOS path could name it again.
bool HostView::Impl::FullText(const Resolved& r, std::string* full) const {
  *full += UpperLetter(drives[r.drive].letter);
  *full += ":\\";
  for (size_t i = 0; i < r.comps.size(); ++i) {
    if (i > 0) *full += '\\';
    std::string dos;
    if (!pc::HostNameToDos(r.comps[i], &dos)) return false;
    *full += UpperString(dos);
  }
  return true;
}

std::vector<Drive> HostView::HostDrives() {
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

DosError HostView::GetCurrentDir(Str255* path) {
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

DosError HostView::ChangeDir(const Str255& path) {
  const std::string text = PathText(path);
  std::string_view rest = text;
  size_t drive = 0;
  if (!impl_->SplitDrive(&rest, &drive)) return platform::kInvalidDrive;
  impl_->current = drive;
  impl_->listings.Changed();
  Impl::Resolved r;
  if (!impl_->Resolve(text, true, &r)) return impl_->ResolveFailure(r);
  struct stat st;
  int rc = stat(impl_->HostOf(r).c_str(), &st);
  if (rc != 0 && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(text, &r)) {
    rc = stat(impl_->HostOf(r).c_str(), &st);
  }
  // A look that failed is no missing folder.
  if (rc != 0 && errno != ENOENT && errno != ENOTDIR) return MapErrno(errno);
  if (rc != 0 || !S_ISDIR(st.st_mode)) return platform::kPathNotFound;
  impl_->drives[drive].cwd = r.comps;
  impl_->drives[drive].cwd_lost = false;
  return platform::kOk;
}

DosError HostView::MakeDir(const Str255& path) {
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
  impl_->listings.Put(impl_->HostOf(r), Listing());
  impl_->made_dirs.push_back(impl_->HostOf(r));
  impl_->dir_fds.Drop(impl_->HostOf(r));
  return platform::kOk;
}

DosError HostView::RemoveDir(const Str255& path) {
  Impl::Resolved r;
  if (!impl_->Resolve(PathText(path), true, &r)) return impl_->ResolveFailure(r);
  if (r.comps.empty()) return platform::kAccessDenied;
  // rmdir never follows a link: a link at the name fails with ENOTDIR.
  if (rmdir(impl_->HostOf(r).c_str()) != 0) return impl_->Failure(r, errno);
  impl_->NoteRemoved(r, false);
  impl_->dir_fds.Drop(impl_->HostOf(r));
  return platform::kOk;
}

DosError HostView::GetAttributes(const Str255& path, uint8_t* attr) {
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

DosError HostView::FullPath(const Str255& path, Str255* full) {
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

std::string HostView::HostPath(const Str255& path) {
  Impl::Resolved r;
  if (!impl_->Resolve(PathText(path), true, &r)) return std::string();
  return impl_->HostOf(r);
}

}  // namespace hostview
