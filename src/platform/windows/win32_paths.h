// The Windows backend's inside: how a DOS path reaches Win32 and comes back,
// and what Win32 tells of a file (its attributes, its identity, where a link
// leads), shared by its files (files.cpp) and its folders (folders.cpp).
// Nothing outside this folder includes it.
#ifndef MORVANE_PLATFORM_WINDOWS_WIN32_PATHS_H
#define MORVANE_PLATFORM_WINDOWS_WIN32_PATHS_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "platform/platform.h"

namespace win {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsLetter(wchar_t c);
bool StartsWith(const wchar_t* text, const wchar_t* prefix);
size_t WideLength(const wchar_t* text);
void CopyWide(wchar_t* to, const wchar_t* from);
bool DriveExists(wchar_t letter);
bool DriveForm(const wchar_t* full);
platform::DosError Win32Name(const Str255& path, wchar_t* out, bool* device);
platform::DosError LastError();
uint8_t DosAttributesOf(DWORD attributes);

// What an open file is: its attributes, size and number of names, from the
// two queries that cost no look at the volume.
struct Facts {
  DWORD attributes;
  uint64_t size;
  DWORD links;
};

bool FactsOf(HANDLE h, Facts* facts);
bool IdentityOf(HANDLE h, uint32_t* volume, uint64_t* index);
bool Followed(const wchar_t* name, Facts* facts);
bool RemoveLink(const wchar_t* name);
bool OnDisk(HANDLE h);
void Assign(Str255* out, const Str255& from);
platform::DosError DosPathOf(const wchar_t* wide, Str255* out);
void Truename(wchar_t* full);

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_WIN32_PATHS_H
