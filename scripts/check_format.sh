#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format; any difference fails
# the script and names the files (clang-format -i FILE mends one).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check_format: no tracked C++ file found (not a git checkout?)" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" >"$log" 2>&1; then
  grep -oE '^[^:]+\.(cpp|h):' "$log" | sort -u | sed 's/:$//; s/^/  /'
  echo "clang-format: the files above differ from .clang-format"
  exit 1
fi
echo "clang-format: ${#files[@]} tracked C++ files, no difference"
