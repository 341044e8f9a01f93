/*
 * Converts names between one-byte DOS text and UTF-16 through the character functions of pc,
 * splits a command line, and maps error numbers. Nothing is kept between calls; results go to the
 * caller's variables. CommandTail gives the pointer where NextArgument starts, and NextArgument
 * moves it on with each call. An argument comes back as a start and a length inside the command
 * line, not ended by a zero, which is the form WideToDos takes.
 */
#include "platform/windows/dos_text.h"

#include <windows.h>

#include "platform/pc/cp437.h"
#include "util/dos_rules.h"

namespace win {

namespace {

void AppendShownByte(Str255* out, uint8_t b) {
  char form[kShownByteSize];
  ShownByte(b, form);
  out->Append(form, kShownByteSize);
}

// A character DOS has no code for, shown as its UTF-8 bytes.
void AppendShown(Str255* out, uint32_t cp) {
  uint8_t bytes[4];
  const uint8_t n = pc::EncodeUtf8(cp, bytes);
  for (uint8_t i = 0; i < n; ++i) AppendShownByte(out, bytes[i]);
}

bool IsBlankOrControl(wchar_t c) { return c <= L' '; }

}  // namespace

size_t DosToWide(const char* text, size_t length, wchar_t* out) {
  size_t n = 0;
  // n + 1 keeps one unit free for the closing zero, so longer text is cut at 1023 units without
  // any sign of it.
  for (size_t i = 0; i < length && n + 1 < kWidePath && text[i] != '\0'; ++i) {
    out[n++] = static_cast<wchar_t>(pc::DosNameChar(static_cast<uint8_t>(text[i])));
  }
  out[n] = L'\0';
  return n;
}

size_t DosToWide(const Str255& text, wchar_t* out) {
  return DosToWide(text.Chars(), text.Length(), out);
}

bool WideToDos(const wchar_t* wide, size_t length, Str255* out) {
  out->Clear();
  bool whole = true;
  size_t taken = 0;
  for (size_t i = 0; i < length && wide[i] != L'\0'; ++i) {
    uint32_t cp = static_cast<uint16_t>(wide[i]);
    // A surrogate without its partner is not joined and goes on as a single unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length) {
      const uint32_t low = static_cast<uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i steps over
        // the second half.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    uint8_t code = 0;
    if (pc::NameCharToDos(cp, &code)) {
      out->Append(static_cast<char>(code));
    } else {
      whole = false;
      AppendShown(out, cp);
    }
    ++taken;
  }
  // `taken` counts characters read, not what `out` holds, so an overlong name is noticed even
  // though its tail was dropped.
  return whole && taken <= Str255::kMax;
}

const wchar_t* CommandTail(const wchar_t* command_line) {
  const wchar_t* p = command_line;
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    // With no closing quote the loop stops at the zero, and the tail is empty.
    if (*p == L'"') ++p;
    return p;
  }
  while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  return p;
}

bool NextArgument(const wchar_t** at, const wchar_t** start, size_t* length) {
  const wchar_t* p = *at;
  while (*p != L'\0' && IsBlankOrControl(*p)) ++p;
  if (*p == L'\0') {
    *at = p;
    // `*at` now rests on the zero, so a further call returns false again.
    return false;
  }
  *start = p;
  while (*p != L'\0' && !IsBlankOrControl(*p)) ++p;
  *length = static_cast<size_t>(p - *start);
  *at = p;
  return true;
}

platform::DosError DosErrorOf(uint32_t win32_error) {
  static const struct {
    uint32_t win32;
    platform::DosError dos;
  } kTable[] = {
      {ERROR_DISK_FULL, platform::kDiskFull},
      {ERROR_INVALID_NAME, platform::kPathNotFound},
      {ERROR_BAD_PATHNAME, platform::kPathNotFound},
      {ERROR_FILENAME_EXCED_RANGE, platform::kPathNotFound},
      {ERROR_DIRECTORY, platform::kPathNotFound},
      {ERROR_CANT_RESOLVE_FILENAME, platform::kPathNotFound},
      {ERROR_ALREADY_EXISTS, platform::kFileExists},
      {ERROR_DIR_NOT_EMPTY, platform::kAccessDenied},
      {ERROR_CANT_ACCESS_FILE, platform::kAccessDenied},
      {ERROR_PRIVILEGE_NOT_HELD, platform::kAccessDenied},
      {ERROR_NOT_ENOUGH_QUOTA, platform::kInsufficientMemory},
  };
  if (win32_error == 0) return platform::kOk;
  // Passed on unchanged, so the table is reached only by larger numbers, such as ERROR_DISK_FULL,
  // 112.
  if (win32_error <= 88) return static_cast<platform::DosError>(win32_error);
  for (const auto& row : kTable) {
    if (row.win32 == win32_error) return row.dos;
  }
  return platform::kGeneralFailure;
}

}  // namespace win
