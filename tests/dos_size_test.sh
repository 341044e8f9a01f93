#!/usr/bin/env bash
# MORVANE.COM within its size limit: the program was made to fit a .COM of
# 26 KB and a feature must not quietly take it past that. Exit code 77
# (skipped) when the DOS build is missing, unless MORVANE_REQUIRE_DOS is set.
# Usage: tests/dos_size_test.sh <dos-build-dir> <most-bytes>
set -euo pipefail

com=${1:?usage: dos_size_test.sh <dos-build-dir> <most-bytes>}/MORVANE.COM
limit=${2:?usage: dos_size_test.sh <dos-build-dir> <most-bytes>}
if [ ! -f "$com" ]; then
  echo "dos_size_test: no $com; skipped"
  [ -z "${MORVANE_REQUIRE_DOS:-}" ] || exit 1
  exit 77
fi
size=$(stat -c %s "$com")
echo "$com: $size bytes, at most $limit"
if [ "$size" -gt "$limit" ]; then
  echo "FAIL: MORVANE.COM is $((size - limit)) bytes over; MORVANE.map in the same folder lists what it holds" >&2
  exit 1
fi
