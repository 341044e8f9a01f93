/*
 * Makes a scratch folder for a test and removes it with everything in it when the object goes,
 * unless it is to be kept. Windows builds the name from the process id and a counter. Elsewhere
 * the name comes from a prefix completed by mkdtemp, or is drawn at random to fit eight
 * characters. A folder that cannot be made aborts the test program, so a constructed object has a
 * folder of its own.
 */
#include "support/scratch.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "support/host_files.h"
#include "util/dos_rules.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#endif

namespace support {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void CannotMake(const std::string& what) {
  fprintf(stderr, "cannot make a scratch folder %s\n", what.c_str());
  abort();
}

}  // namespace

#ifdef _WIN32

namespace {

std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  // The first call only measures. The length is passed without the terminator, so `n` counts none
  // and the string gets exactly the text.
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// Removes `path` and everything below it; read-only entries lose the
// attribute first, and a link to a folder goes without what it leads to.
void Remove(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        // The listing includes the folder itself and its parent; following them would leave the
        // tree being removed.
        if (name != L"." && name != L"..") Remove(path + L"\\" + name);
      } while (FindNextFileW(h, &data));
      FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
  } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RemoveDirectoryW(path.c_str());
  } else {
    DeleteFileW(path.c_str());
  }
}

}  // namespace

Scratch::Scratch() {
  wchar_t temp[MAX_PATH];
  if (GetTempPathW(MAX_PATH, temp) == 0) CannotMake("in the temporary folder");
  static int counter = 0;
  // The process id separates test programs running side by side, and the counter separates folders
  // within one: process 1234 gets MVW1234_0, then MVW1234_1.
  const std::wstring path = std::wstring(temp) + L"MVW" + std::to_wstring(GetCurrentProcessId()) +
                            L"_" + std::to_wstring(counter++);
  // Creation fails when the name exists, so a leftover folder is never taken over.
  if (!CreateDirectoryW(path.c_str(), nullptr)) CannotMake(Utf8(path));
  wide_ = path;
  path_ = Utf8(path);
}

Scratch::~Scratch() {
  if (!keep_) Remove(wide_);
}

std::string Scratch::Sub(const std::string& rel) const { return path_ + "\\" + rel; }

#else

Scratch::Scratch(const std::string& prefix) {
  const char last = prefix.empty() ? '\0' : prefix.back();
  // An empty prefix is refused too. With "/tmp/mv_", the six characters mkdtemp picks follow the
  // underscore.
  if (last != '_' && last != '.') CannotMake("with the prefix " + prefix);
  std::vector<char> templ(prefix.begin(), prefix.end());
  templ.insert(templ.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
  // mkdtemp writes the chosen name into its argument, hence a writable buffer with its own
  // terminator.
  if (mkdtemp(templ.data()) == nullptr) CannotMake(prefix + "XXXXXX");
  path_ = templ.data();
}

Scratch::Scratch(DosName, const std::string& base, const std::string& tag) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    // The tag is filled up to eight characters, so "MV" leaves six random ones, and a tag of eight
    // or more leaves none.
    std::string name = tag;
    while (name.size() < 8) name += kChars[random() % 36];
    bool twin = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base, ec)) {
      std::string other = e.path().filename().string();
      UpperChars(other.data(), other.size());
      // Names are compared in upper case because mkdir on a case-sensitive host would accept
      // "MVAB12CD" beside "mvab12cd", which are one name to DOS.
      twin |= other == name;
    }
    // mkdir also fails if another process takes the name after the listing; the next attempt then
    // draws a new one.
    if (!twin && mkdir((base + "/" + name).c_str(), 0755) == 0) path_ = base + "/" + name;
  }
  if (path_.empty()) CannotMake("with a DOS name in " + base);
}

Scratch::~Scratch() {
  if (!keep_) RemoveTree(path_);
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // A folder is made writable before the walk goes into it; links are left
  // alone, so nothing outside the folder changes.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // chmod follows links, so calling it on one would change the target's mode.
    if (!it->is_symlink(ec)) chmod(it->path().c_str(), it->is_directory(ec) ? 0755 : 0644);
  }
  fs::remove_all(path, ec);
}

std::string Scratch::Sub(const std::string& rel) const { return path_ + "/" + rel; }

std::string Scratch::Dos() const { return DosFormOf(path_); }

// /dev/shm is held in memory on Linux, which spares the disk; /tmp serves where it is absent or
// not writable.
std::string FastTemporaryFolder() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

#endif

}  // namespace support
