// Libraries built and read byte by byte, independently of the program's own
// writer and reader, and the names of the files a creation keeps beside
// one. Header only, so that in-process tests, whole-program tests and the
// fuzz harnesses share them.
#ifndef MORVANE_TESTS_SUPPORT_LIBRARY_IMAGE_H
#define MORVANE_TESTS_SUPPORT_LIBRARY_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tool/side_names.h"

namespace support {

struct Member {
  std::string name;
  std::string data;
};

inline std::string LittleEndian(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

// A text field: the length byte (the text's length unless `length_byte` is
// given), then `width` character bytes, zero behind.
inline std::string TextField(const std::string& text, size_t width, int length_byte = -1) {
  std::string f(1, static_cast<char>(length_byte < 0 ? text.size() : length_byte));
  f += text;
  f.resize(width + 1, '\0');
  return f;
}

// The temporary and the backup that a creation of the library file `file`
// (a name, no folder) keeps beside it, as paths relative to the library's
// folder with "/" (or `separator`) between the side folder and the name, named as both
// programs name them.
inline std::string TemporaryOf(const std::string& file, char separator = '/') {
  return std::string(side_names::kTemporaryFolder) + separator + file;
}
inline std::string BackupOf(const std::string& file, char separator = '/') {
  return std::string(side_names::kBackupFolder) + separator + file;
}

// The 75 bytes of a header: the count, then the two text fields.
inline std::string HeaderImage(uint8_t count, const std::string& description,
                               const std::string& author) {
  return std::string(1, static_cast<char>(count)) + TextField(description, 36) +
         TextField(author, 36);
}

// The 19 bytes of an index entry.
inline std::string EntryImage(const std::string& name, uint32_t offset, uint16_t size) {
  return TextField(name, 12) + LittleEndian(offset, 4) + LittleEndian(size, 2);
}

// A library laid out the way creation lays it out: header, index, the
// members' bytes back to back in index order.
inline std::string LibraryImage(const std::string& description, const std::string& author,
                                const std::vector<Member>& members) {
  std::string lib = HeaderImage(static_cast<uint8_t>(members.size()), description, author);
  uint32_t offset = 75 + 19 * static_cast<uint32_t>(members.size());
  for (const Member& m : members) {
    lib += EntryImage(m.name, offset, static_cast<uint16_t>(m.data.size()));
    offset += static_cast<uint32_t>(m.data.size());
  }
  for (const Member& m : members) lib += m.data;
  return lib;
}

// What the file says, read by the format's own rules (length bytes over
// their field keep what fits, data past the end gives what exists, no more
// than the 20,000-byte copy buffer per member). False when the header or
// the index does not fit in the file.
struct LibraryView {
  std::string description, author;
  std::vector<Member> members;
};

inline bool ReadLibraryImage(const std::string& bytes, LibraryView* view) {
  if (bytes.size() < 75) return false;
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  auto text = [&](size_t at, size_t width) {
    size_t n = u8(at);
    if (n > width) n = width;
    return bytes.substr(at + 1, n);
  };
  const size_t count = u8(0);
  if (bytes.size() < 75 + 19 * count) return false;
  view->description = text(1, 36);
  view->author = text(38, 36);
  view->members.clear();
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 75 + 19 * i;
    Member m;
    m.name = text(e, 12);
    const int32_t offset = static_cast<int32_t>(u8(e + 13) | u8(e + 14) << 8 | u8(e + 15) << 16 |
                                                static_cast<uint32_t>(u8(e + 16)) << 24);
    size_t size = static_cast<size_t>(u8(e + 17) | u8(e + 18) << 8);
    if (size > 20000) size = 20000;
    if (offset >= 0 && static_cast<size_t>(offset) < bytes.size()) {
      m.data = bytes.substr(static_cast<size_t>(offset), size);
    }
    view->members.push_back(m);
  }
  return true;
}

}  // namespace support

#endif  // MORVANE_TESTS_SUPPORT_LIBRARY_IMAGE_H
