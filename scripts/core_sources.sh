#!/usr/bin/env bash
# Prints the core's sources, one a line, relative to the tree's root, as
# cmake/sources.cmake lists them (MORVANE_CORE_SOURCES): the one list of what
# the core is, which the build, the freestanding check and clang-tidy share.
#   core_sources.sh [ROOT]   the tree's root, by default this script's
set -euo pipefail
root=${1:-$(dirname "$0")/..}
awk '
  /^set\(MORVANE_CORE_SOURCES/ { listing = 1; next }
  listing {
    done = sub(/\).*/, "")
    for (i = 1; i <= NF; ++i) print $i
    if (done) exit
  }' "$root/cmake/sources.cmake"
