#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the core sources (as
# cmake/sources.cmake lists them, through scripts/core_sources.sh) and the
# hosted backends' (the PC's pieces, the host view, Linux), using the
# compile commands of a configured build (default build/debug, which
# scripts/test.sh configures). Any finding fails the script.
#   TIDY_BUILD  the build folder holding compile_commands.json
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDY_BUILD:-build/debug}
if ! command -v clang-tidy >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-tidy
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure that build first" >&2
  exit 1
fi

# The core, and the backends that build (and so have compile commands) in
# that build: the PC's own pieces, the host view and the Linux backend, as
# cmake/sources.cmake lists them.
mapfile -t sources < <(
  bash scripts/core_sources.sh
  awk '
    /^set\(MORVANE_(PC|HOSTVIEW|POSIX)_SOURCES/ { listing = 1; next }
    listing {
      done = sub(/\).*/, "")
      for (i = 1; i <= NF; ++i) print $i
      if (done) listing = 0
    }' cmake/sources.cmake
)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option >"$log" 2>&1 || status=$?
if [ "${status:-0}" -ne 0 ] || grep -qE '(warning|error):' "$log"; then
  grep -E '(warning|error):' -A3 "$log" | head -n 200
  echo "clang-tidy: findings in the core and backend sources (above)"
  exit 1
fi
echo "clang-tidy: ${#sources[@]} core and backend sources, no finding"
