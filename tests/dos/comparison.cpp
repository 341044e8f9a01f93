// The comparison of two runs of a scenario (comparison.h).
#include "dos/comparison.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <regex>
#include <string>

#include "support/library_image.h"

namespace conformance {

using support::LibraryImage;
using support::Member;

// --- The comparison -------------------------------------------------------

std::string RowText(const std::string& screen, int row) {
  // Needs a full page of 4000 bytes and a row from 0 to 24, as the offset is not checked here; the
  // callers below look at the size first.
  std::string s;
  for (int col = 0; col < 80; ++col) {
    // A cell is two bytes, the character and then its attribute, so row 1, column 2 has its
    // character at (80 + 2) * 2 = 164 and its attribute at 165.
    const auto c = static_cast<uint8_t>(screen[static_cast<size_t>((row * 80 + col) * 2)]);
    s += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

namespace {

std::string RowAttributes(const std::string& screen, int row) {
  std::string s;
  char buf[4];
  for (int col = 0; col < 80; ++col) {
    // Without the cast an attribute above 7F could widen to a negative int, print as FFFFFF9F and
    // be cut to FFF by the buffer.
    snprintf(buf, sizeof buf, "%02X",
             static_cast<uint8_t>(screen[static_cast<size_t>((row * 80 + col) * 2 + 1)]));
    s += buf;
  }
  return s;
}

// The rows that differ, both ways, for a failure message.
std::string ScreenDiff(const std::string& linux_screen, const std::string& dos_screen) {
  // 25 rows of 80 cells of two bytes make 4000; any other size would send the row offsets below
  // past the end.
  if (linux_screen.size() != 4000 || dos_screen.size() != 4000) {
    return "screen sizes: Linux " + std::to_string(linux_screen.size()) + ", DOS " +
           std::to_string(dos_screen.size()) + "\n";
  }
  std::string d;
  for (int row = 0; row < 25; ++row) {
    const std::string a = linux_screen.substr(static_cast<size_t>(row * 160), 160);
    const std::string b = dos_screen.substr(static_cast<size_t>(row * 160), 160);
    if (a == b) continue;
    d += "row " + std::to_string(row) + ":\n  Linux: " + RowText(linux_screen, row) +
         "\n  DOS:   " + RowText(dos_screen, row) + "\n";
    // The rows differ in bytes yet read the same, so the cause is in the attributes or in
    // characters that RowText blurs: codes 82 and 8A both show as a dot, and then the two
    // attribute lines come out equal.
    if (RowText(linux_screen, row) == RowText(dos_screen, row)) {
      d += "  attributes Linux: " + RowAttributes(linux_screen, row) +
           "\n  attributes DOS:   " + RowAttributes(dos_screen, row) + "\n";
    }
  }
  return d;
}

std::string TreeDiff(const support::Tree& linux_files, const support::Tree& dos_files) {
  std::string d;
  for (const auto& [path, bytes] : linux_files) {
    auto it = dos_files.find(path);
    if (it == dos_files.end()) {
      d += "  only after the Linux run: " + path + "\n";
    } else if (it->second != bytes) {
      d += "  different bytes: " + path + " (Linux " + std::to_string(bytes.size()) + ", DOS " +
           std::to_string(it->second.size()) + ")\n";
    }
  }
  // The first pass has reported the paths both trees hold, so this one looks only for paths the
  // Linux run lacks.
  for (const auto& [path, bytes] : dos_files) {
    if (linux_files.count(path) == 0) d += "  only after the DOS run: " + path + "\n";
  }
  return d;
}

// Where the directory lists files in an order of its own (a FAT disk), a
// library holds the same members in that order: the same header, the same
// members as a set, and laid out as creation lays them out in its order.
bool SameLibraryInItsOrder(const std::string& linux_lib, const std::string& dos_lib) {
  support::LibraryView a;
  support::LibraryView b;
  if (!support::ReadLibraryImage(linux_lib, &a) || !support::ReadLibraryImage(dos_lib, &b))
    return false;
  if (linux_lib.compare(0, 75, dos_lib, 0, 75) != 0) return false;
  std::map<std::string, std::string> set_a;
  std::map<std::string, std::string> set_b;
  for (const Member& m : a.members) set_a[m.name] = m.data;
  for (const Member& m : b.members) set_b[m.name] = m.data;
  // A map keeps one entry a name, so a Linux library with two members of one name fails the size
  // check. Rebuilding the DOS library from its own members and comparing every byte catches what
  // the sets can't show, such as a wrong layout.
  return set_a == set_b && set_a.size() == a.members.size() &&
         dos_lib == LibraryImage(b.description, b.author, b.members);
}

// Every I/O error report stands alone on its row.
void ExpectReportsAlone(const std::string& screen) {
  if (screen.size() != 4000) return;
  static const std::regex kReport("Runtime error \\d{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  for (int row = 0; row < 25; ++row) {
    // RowText has cut the trailing blanks, so a match of the whole row means that nothing stands
    // before or after the report.
    const std::string text = RowText(screen, row);
    if (text.find("Runtime error") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(text, kReport)) << "row " << row << ": " << text;
  }
}

}  // namespace

void Compare(const Outcome& linux_run, const Outcome& dos_run, bool any_order) {
  // A failed ASSERT returns from here, so a run that had a problem is not compared any further.
  ASSERT_EQ(linux_run.problem, "");
  ASSERT_EQ(dos_run.problem, "");
  EXPECT_EQ(linux_run.exit_code, dos_run.exit_code) << "exit codes differ";
  EXPECT_TRUE(linux_run.screen == dos_run.screen) << "the screens differ:\n"
                                                  << ScreenDiff(linux_run.screen, dos_run.screen);
  ExpectReportsAlone(dos_run.screen);
  support::Tree dos_files = dos_run.files;
  if (any_order) {
    for (auto& [path, bytes] : dos_files) {
      const auto it = linux_run.files.find(path);
      const bool library = path.size() > 4 && path.compare(path.size() - 4, 4, ".TFL") == 0;
      if (library && it != linux_run.files.end() && it->second != bytes &&
          SameLibraryInItsOrder(it->second, bytes)) {
        // Taking over the Linux bytes lets the tree comparison below accept this library, while
        // every other file must still match byte for byte.
        bytes = it->second;
      }
    }
  }
  EXPECT_TRUE(linux_run.files == dos_files) << "the files differ:\n"
                                            << TreeDiff(linux_run.files, dos_files);
}

}  // namespace conformance
