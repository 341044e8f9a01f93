// Host view, find first and next: a directory is read afresh for each
// search (and its listing handed to the cache), the names that pass the DOS
// wildcard mask and the attribute mask are returned in one fixed order, in
// upper case, and each is looked at only when its turn comes. A host name
// with no DOS form is still returned, its odd bytes shown as <XX>, so that
// the caller refuses it rather than miss it. What a search returned is
// remembered, so that opening a returned file needs no second walk.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hostview/internal.h"
#include "platform/pc/cp437.h"
#include "util/dos_rules.h"

namespace hostview {

namespace {

// The first 8 bytes of a name shown, as a number that orders as the bytes
// do: no name holds a NUL, so the zeros after a short one order first.
uint64_t OrderPrefix(const std::string& upper) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = key << 8 | (i < upper.size() ? static_cast<unsigned char>(upper[i]) : 0u);
  }
  return key;
}

// Whether candidate `x` comes before `y` in byte order of the names shown
// (cut at 255 characters, as a DOS string holds them), names alike in that
// in byte order of the host's. Most names differ in their first 8 bytes:
// those are compared as numbers, and only the rest as text.
bool Before(const std::vector<Search::Candidate>& found, const std::pair<uint64_t, uint32_t>& x,
            const std::pair<uint64_t, uint32_t>& y) {
  if (x.first != y.first) return x.first < y.first;
  const Search::Candidate& a = found[x.second];
  const Search::Candidate& b = found[y.second];
  const std::string_view an(a.upper.data(), std::min<size_t>(a.upper.size(), Str255::kMax));
  const std::string_view bn(b.upper.data(), std::min<size_t>(b.upper.size(), Str255::kMax));
  if (an != bn) return an < bn;
  return a.name < b.name;
}

}  // namespace

DosError HostView::FindFirst(const Str255& mask, uint8_t attr_mask, platform::FindEntry* entry) {
  Search& search = impl_->search;
  std::vector<Search::Candidate> previous = std::move(search.found);
  search.found.clear();
  search.next = 0;
  search.ForgetReturned();
  const bool read_before = search.read_valid;
  search.read_valid = false;
  const std::string text = PathText(mask);
  std::string_view rest = text;
  size_t drive = 0;
  if (!impl_->SplitDrive(&rest, &drive)) return platform::kPathNotFound;
  const size_t drive_len = text.size() - rest.size();
  size_t cut = rest.size();
  while (cut > 0 && !IsSeparator(rest[cut - 1], true)) --cut;
  const std::string dir_text = text.substr(0, drive_len + cut);
  search.dos_dir = dir_text;
  const std::string pattern = UpperString(rest.substr(cut));

  Impl::Resolved r;
  if (!impl_->Resolve(dir_text, true, &r)) return impl_->ResolveFailure(r);
  DIR* d = opendir(impl_->HostOf(r).c_str());
  if (d == nullptr && (errno == ENOENT || errno == ENOTDIR) && impl_->Refresh(dir_text, &r)) {
    d = opendir(impl_->HostOf(r).c_str());
  }
  if (d == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? platform::kPathNotFound : MapErrno(errno);
  }
  const std::string dir = impl_->HostOf(r);
  const uint8_t excluded = static_cast<uint8_t>(
      ~attr_mask & (platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory));
  // The search reads the directory afresh; the listing cache takes it over.
  const Listing* known = impl_->listings.Cached(dir);
  // The same search as the last one, on a listing as that one read it:
  // while the entries read match the ones read then, nothing is made of
  // them.
  bool same = read_before && known != nullptr && known->Stamp() == search.read_stamp &&
              search.read_excluded == excluded && search.read_dir == dir &&
              search.read_pattern == pattern;
  size_t matched = 0;
  // Room made once: what the folder held last time is the likely size of
  // what it holds now, and a folder never listed before has room for as
  // many names as a library holds.
  const size_t likely = known != nullptr ? known->SizeHint() : 256;
  Listing listing;
  std::vector<Search::Read> read;
  std::vector<Search::Candidate> hits = std::move(previous);
  if (!same) {
    hits.clear();
    hits.reserve(likely);
    listing.Reserve(likely);
    read.reserve(likely);
  }
  const auto take = [&](std::string name, unsigned char type) {
    // A name with no DOS form is still listed, with its odd bytes as <XX>:
    // never a DOS name, so the caller refuses it rather than miss it. Only
    // the cache leaves it out.
    std::string upper;
    const bool whole = pc::HostNameToDos(name, &upper);
    UpperChars(upper.data(), upper.size());
    if (whole) listing.AddRead(upper, name, type);
    const bool hidden = name[0] == '.';
    read.emplace_back(name, type);
    if (hidden && (excluded & platform::kAttrHidden) != 0) return;
    if (pattern.empty() ||
        !MatchDosMask(pattern.data(), pattern.size(), upper.data(), upper.size())) {
      return;
    }
    if (type == DT_DIR && (excluded & platform::kAttrDirectory) != 0) return;
    const bool special = type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
    if (special && (excluded & platform::kAttrSystem) != 0) return;
    hits.emplace_back(std::move(name), std::move(upper), hidden);
  };
  // Where the entries stop matching, those matched so far are taken as a
  // search of its own takes them.
  const auto differs = [&]() {
    same = false;
    hits.clear();
    hits.reserve(likely);
    listing.Reserve(likely);
    read.reserve(likely);
    for (size_t i = 0; i < matched; ++i) take(search.read[i].name, search.read[i].type);
  };
  // A listing cut short by a failed read must fail, never pass for a
  // shorter one.
  int read_error = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(d);
    if (e == nullptr) {
      read_error = errno;
      break;
    }
    if (IsDotEntry(e->d_name)) continue;
    if (same) {
      if (matched < search.read.size() && search.read[matched].type == e->d_type &&
          search.read[matched].name == e->d_name) {
        ++matched;
        continue;
      }
      differs();
    }
    take(std::string(e->d_name), e->d_type);
  }
  closedir(d);
  if (read_error != 0) {
    search.read.clear();
    search.found = std::move(hits);
    search.found.clear();
    return MapErrno(read_error);
  }
  if (same && matched != search.read.size()) differs();
  search.dir = dir;
  search.folder = search.dir;
  if (search.dir.back() != '/') search.dir += '/';
  // The names are looked at, and the files opened, in the folder just
  // read, never in one a descriptor kept from before still leads to.
  impl_->dir_fds.Drop(search.folder);
  search.found = std::move(hits);
  search.read_valid = true;
  if (same) {
    // The cached listing holds what was read, and the candidates, with
    // their order as far as it was made, are the ones found before.
    search.excluded = excluded;
    search.returned.reserve(search.found.size());
    return FindNext(entry);
  }
  impl_->listings.Put(dir, std::move(listing));
  search.read = std::move(read);
  search.read_dir = dir;
  search.read_pattern = pattern;
  search.read_excluded = excluded;
  search.read_stamp = impl_->listings.Cached(dir)->Stamp();
  // Byte order of the names as shown, so a directory always lists the same.
  // The first name is found in one pass; the rest are sorted when a second
  // is asked for, so that a search for the first only sorts nothing.
  search.order.clear();
  search.order.reserve(search.found.size());
  for (size_t i = 0; i < search.found.size(); ++i) {
    search.order.emplace_back(OrderPrefix(search.found[i].upper), static_cast<uint32_t>(i));
  }
  const auto before = [&search](const auto& x, const auto& y) {
    return Before(search.found, x, y);
  };
  if (!search.order.empty()) {
    std::iter_swap(search.order.begin(),
                   std::min_element(search.order.begin(), search.order.end(), before));
  }
  search.ordered = search.order.size() <= 2;
  search.excluded = excluded;
  // Every name may be returned: room for them all, made once.
  search.returned.reserve(search.found.size());
  return FindNext(entry);
}

const Search::Returned* Search::Find(std::string_view text) {
  const size_t n = dos_dir.size();
  if (text.size() < n || text.compare(0, n, dos_dir) != 0) return nullptr;
  const std::string_view name = text.substr(n);
  for (size_t i = hint; i < returned.size() && i <= hint + 1; ++i) {
    if (returned[i].first == name) {
      hint = i;
      return &returned[i].second;
    }
  }
  const auto it = std::lower_bound(
      returned.begin(), returned.end(), name,
      [](const std::pair<std::string, Returned>& r, std::string_view n) { return r.first < n; });
  if (it == returned.end() || it->first != name) return nullptr;
  // The next question is most likely about the one returned after it.
  hint = static_cast<size_t>(it - returned.begin());
  return &it->second;
}

DosError HostView::FindNext(platform::FindEntry* entry) {
  Search& search = impl_->search;
  while (search.next < search.found.size()) {
    if (!search.ordered && search.next > 0) {
      std::sort(search.order.begin() + 1, search.order.end(),
                [&search](const auto& x, const auto& y) { return Before(search.found, x, y); });
      search.ordered = true;
    }
    const Search::Candidate& c = search.found[search.order[search.next++].second];
    // Relative to the folder's descriptor: no walk from the root for each.
    int dir_err = 0;
    int dir = impl_->dir_fds.Get(search.folder, &dir_err);
    const char* at = c.name.c_str();
    if (dir < 0) {
      search.path.assign(search.dir).append(c.name);
      dir = AT_FDCWD;
      at = search.path.c_str();
    }
    platform::FindEntry hit;
    struct stat st;
    bool looked = false;
    if (fstatat(dir, at, &st, 0) == 0) {
      looked = true;
      hit.attr = AttrOf(st, c.hidden);
      hit.size = S_ISREG(st.st_mode)
                     ? (st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size))
                     : 0;
    } else {
      const int err = errno;
      // A link that leads nowhere (or round in a loop) is a system entry.
      const bool link =
          (err == ENOENT || err == ELOOP) && fstatat(dir, at, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!link) {
        if (err == ENOENT && errno == ENOENT) continue;  // gone since it was listed
        // A file that could not be looked at is never left out unseen.
        search.next = search.found.size();
        return MapErrno(err == ENOENT || err == ELOOP ? errno : err);
      }
      hit.attr =
          static_cast<uint8_t>(platform::kAttrSystem | (c.hidden ? platform::kAttrHidden : 0));
      hit.size = 0;
    }
    if ((hit.attr & search.excluded) != 0) continue;
    AssignStr(&hit.name, c.upper);
    if (looked) {
      Search::Returned here{c.name, st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
      const std::string_view shown(hit.name.Chars(), hit.name.Length());
      if (!search.returned.empty() && search.returned.back().first == shown) {
        search.returned.back().second = std::move(here);
      } else {
        search.returned.emplace_back(std::string(shown), std::move(here));
      }
      search.hint = search.returned.size() - 1;
    }
    *entry = hit;
    return platform::kOk;
  }
  return platform::kNoMoreFiles;
}

}  // namespace hostview
