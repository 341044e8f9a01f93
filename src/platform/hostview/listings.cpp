// Host view, the listing cache: each host directory is read once, and its
// names are kept grouped by their DOS spelling in upper case, so that
// resolving a path costs a look-up per component instead of a read of each
// directory on the way. What this view itself makes, renames or removes is
// written into the cache as it happens; a host call that fails for a name
// the cache promised drops the listings it relied on and walks again
// (resolve.cpp), and a test or a new run drops them all (ForgetListings). A
// generation count tells when anything that decides how a directory path
// resolves may have changed, so that the directory last made in can be
// reused without a walk while it cannot have. The names a search reads are
// grouped only when the listing is first looked in: most never are.
#include <dirent.h>
#include <errno.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostview/internal.h"
#include "util/dos_rules.h"

namespace hostview {

NameGroup::Entry* NameGroup::find(const std::string& name) {
  for (Entry& e : *this) {
    if (e.first == name) return &e;
  }
  return end();
}

unsigned char& NameGroup::operator[](const std::string& name) {
  if (Entry* e = find(name); e != end()) return e->second;
  if (!many_ && !has_one_) {
    one_ = Entry(name, DT_UNKNOWN);
    has_one_ = true;
    return one_.second;
  }
  if (!many_) {
    many_ = std::make_unique<std::vector<Entry>>();
    many_->push_back(std::move(one_));
    has_one_ = false;
  }
  auto at = std::lower_bound(many_->begin(), many_->end(), name,
                             [](const Entry& e, const std::string& n) { return e.first < n; });
  return many_->insert(at, Entry(name, DT_UNKNOWN))->second;
}

void NameGroup::Set(std::string name, unsigned char type) {
  if (!many_ && !has_one_) {
    one_.first = std::move(name);
    one_.second = type;
    has_one_ = true;
    return;
  }
  (*this)[name] = type;
}

void NameGroup::erase(const std::string& name) {
  if (many_) {
    for (auto it = many_->begin(); it != many_->end(); ++it) {
      if (it->first == name) {
        many_->erase(it);
        return;
      }
    }
    return;
  }
  if (has_one_ && one_.first == name) {
    one_ = Entry();
    has_one_ = false;
  }
}

uint64_t Listing::NextStamp() {
  static uint64_t last = 0;
  return ++last;
}

void Listing::Add(const std::string& name, unsigned char type) {
  std::string key;
  if (FoldedDosName(name, &key)) AddFolded(std::move(key), name, type);
}

void Listing::AddFolded(std::string key, const std::string& name, unsigned char type) {
  stamp_ = NextStamp();
  Folds().try_emplace(std::move(key)).first->second[name] = type;
}

void Listing::Group() const {
  by_fold_.reserve(by_fold_.size() + read_.size());
  for (ReadName& r : read_) {
    by_fold_.try_emplace(std::move(r.key)).first->second.Set(std::move(r.name), r.type);
  }
  read_.clear();
  read_.shrink_to_fit();
}

void Listing::Remove(const std::string& name) {
  std::string key;
  if (!FoldedDosName(name, &key)) return;
  auto& folds = Folds();
  auto it = folds.find(key);
  if (it == folds.end()) return;
  stamp_ = NextStamp();
  it->second.erase(name);
  if (it->second.empty()) folds.erase(it);
}

bool Listing::Read(const std::string& dir, Listing* out, int* err) {
  // A caller that reads again after a failed call still reports that call's
  // errno.
  const int before = errno;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    *err = errno;
    return false;
  }
  std::string name;
  // A read that fails part-way is no listing: the names it missed would be
  // taken for missing ones, and made a second time beside the real ones.
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(d);
    if (e == nullptr) break;
    if (IsDotEntry(e->d_name)) continue;
    name.assign(e->d_name);
    out->Add(name, e->d_type);
  }
  *err = errno;
  closedir(d);
  if (*err != 0) return false;
  errno = before;
  return true;
}

Listing* ListingCache::Get(const std::string& dir, bool* from_cache, int* err) {
  auto it = listings_.find(dir);
  if (it != listings_.end()) {
    *from_cache = true;
    return &it->second;
  }
  *from_cache = false;
  Listing fresh;
  *err = 0;
  if (!Listing::Read(dir, &fresh, err)) {
    if (*err != EACCES && *err != EPERM) return nullptr;
    *err = 0;
    fresh.readable = false;
  }
  ++generation_;
  return &listings_.emplace(dir, std::move(fresh)).first->second;
}

Listing* ListingCache::Cached(const std::string& dir) {
  auto it = listings_.find(dir);
  return it == listings_.end() ? nullptr : &it->second;
}

void ListingCache::Put(const std::string& dir, Listing listing) {
  listings_[dir] = std::move(listing);
  ++generation_;
}

void ListingCache::Drop(const std::string& dir) {
  listings_.erase(dir);
  ++generation_;
}

void ListingCache::DropAll() {
  listings_.clear();
  ++generation_;
}

void ListingCache::Added(const std::string& dir, const std::string& name, unsigned char type) {
  // A new plain file changes how no directory path resolves.
  if (type != DT_REG) ++generation_;
  if (Listing* l = Cached(dir)) l->Add(name, type);
}

void ListingCache::Removed(const std::string& dir, const std::string& name, bool plain) {
  if (!plain) ++generation_;
  if (Listing* l = Cached(dir)) l->Remove(name);
}

void HostView::Impl::NoteAdded(const Resolved& r, unsigned char type, const std::string* parent) {
  if (r.comps.empty()) return;
  listings.Added(parent != nullptr ? *parent : ParentOf(r), r.comps.back(), type);
}

void HostView::Impl::NoteRemoved(const Resolved& r, bool plain, const std::string* parent) {
  if (r.comps.empty()) return;
  listings.Removed(parent != nullptr ? *parent : ParentOf(r), r.comps.back(), plain);
  // A folder's own listing goes with it; a plain file has none.
  if (!plain) listings.Drop(HostOf(r));
}

// The place of `text` in the memo's directory when it names a plain file
// there; false when the memo does not apply and the whole walk must be
// made.
bool HostView::Impl::PlaceInMemo(std::string_view text, Place* out) {
  if (dir_memo.generation != listings.Generation()) return false;
  const size_t n = dir_memo.text.size();
  if (text.size() <= n || text.compare(0, n, dir_memo.text) != 0) return false;
  // Plain ASCII names only; anything else takes the whole walk.
  for (size_t i = n; i < text.size(); ++i) {
    const char c = text[i];
    if (c < 0x21 || c > 0x7E || IsSeparator(c, true) || c == ':') return false;
  }
  out->name.assign(text, n, std::string::npos);
  if (out->name == "." || out->name == "..") return false;
  Listing* listing = dir_memo.listing;
  if (listing == nullptr || !listing->readable) return false;
  out->dir = &dir_memo.host;
  out->listing = listing;
  out->found = false;
  out->type = DT_UNKNOWN;
  std::string upper = UpperString(out->name);
  const auto group = listing->Folds().find(upper);
  if (group == listing->Folds().end()) {
    out->name = std::move(upper);  // new, so in upper case (see Resolve)
    return true;
  }
  if (group->second.size() > 1) return false;  // the walk decides
  out->name = group->second.begin()->first;
  out->found = true;
  out->type = group->second.begin()->second;
  return true;
}

// Keeps `r`'s directory for the next file made there.
void HostView::Impl::Remember(const std::string& text, const Resolved& r) {
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1], true)) --cut;
  if (cut == 0 || r.comps.empty() || r.host_error != 0) return;
  const std::string dir = ParentOf(r);
  Listing* listing = listings.Cached(dir);
  if (listing == nullptr || !listing->readable) return;
  dir_memo.generation = listings.Generation();
  dir_memo.text = text.substr(0, cut);
  dir_memo.host = dir;
  dir_memo.listing = listing;
}

void HostView::ForgetListings() {
  impl_->listings.DropAll();
  impl_->search.ForgetReturned();
  // A directory may have been replaced by another of the same name.
  impl_->dir_fds.CloseAll();
}

}  // namespace hostview
