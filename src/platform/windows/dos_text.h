// The Windows backend's text rules, as pure functions: DOS text (code page
// 437, through the project's one table) to and from the UTF-16 of Win32
// names, the DOS command line cut out of GetCommandLineW, and Win32 error
// numbers as DOS error numbers. Upper case and wildcards are the DOS rules
// of util/dos_rules.h.
#ifndef MORVANE_PLATFORM_WINDOWS_DOS_TEXT_H
#define MORVANE_PLATFORM_WINDOWS_DOS_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"
#include "util/short_string.h"

namespace win {

// UTF-16 units that a DOS path of 255 characters can take, and room for
// what Win32 puts around it (a \\?\ prefix, the current directory).
constexpr size_t kWidePath = 1024;

// DOS text as UTF-16, ended by a zero; a NUL in the text ends it there, as
// DOS takes ASCIIZ strings. `out` holds kWidePath units. Returns the length.
size_t DosToWide(const char* text, size_t length, wchar_t* out);
size_t DosToWide(const Str255& text, wchar_t* out);

// UTF-16 text in DOS characters, up to its zero or `length` units. False
// when it has no DOS form: the characters that have none are then shown as
// their UTF-8 bytes, <E2><82><AC> for €, as the Linux build shows them, so
// that such text can never pass for a DOS name; also false when the text is
// longer than 255 characters (`out` then holds what fit).
bool WideToDos(const wchar_t* wide, size_t length, Str255* out);

// Where the DOS command tail begins in a Windows command line: behind
// argument 0, which Windows writes quoted up to the next quote, or up to the
// first blank.
const wchar_t* CommandTail(const wchar_t* command_line);

// The next argument of a DOS command tail, cut at blanks and control
// characters with no quoting: its start and length; false when none is left.
// `*at` moves past it.
bool NextArgument(const wchar_t** at, const wchar_t** start, size_t* length);

// A Win32 error number as DOS has it: the numbers up to 88 are DOS's own;
// a name Windows cannot take is a path DOS cannot find.
platform::DosError DosErrorOf(uint32_t win32_error);

}  // namespace win

#endif  // MORVANE_PLATFORM_WINDOWS_DOS_TEXT_H
