// The conformance table's comparison of two runs of a scenario: the same
// exit code, the same text page cell by cell, every I/O error report alone
// on its row, and the same files (a library on a FAT disk may hold the same
// members in the disk's order), with the differences shown when not.
#ifndef MORVANE_TESTS_DOS_COMPARISON_H
#define MORVANE_TESTS_DOS_COMPARISON_H

#include <string>

#include "dos/runs.h"

namespace conformance {

// A row of a text page, its characters as ASCII ('.' for the rest).
std::string RowText(const std::string& screen, int row);

// Fails the running test where the runs differ.
void Compare(const Outcome& linux_run, const Outcome& dos_run, bool any_order = false);

}  // namespace conformance

#endif  // MORVANE_TESTS_DOS_COMPARISON_H
