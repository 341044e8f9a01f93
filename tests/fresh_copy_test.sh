#!/usr/bin/env bash
# The benchmarks as a fresh clone runs them: the files of the tree that git
# keeps (tracked, or new and not ignored; never build/) copied into a scratch
# folder, then bench/run.sh and bench/dos.sh in their quick smoke forms, each
# building there what it needs. Exit code 77 (skipped) when the DOS pieces
# are missing, unless MORVANE_REQUIRE_DOS is set.
# Usage: tests/fresh_copy_test.sh
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir "$tree"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      [ -e "$f" ] || continue  # deleted, not yet committed
      printf '%s\0' "$f"
    done | xargs -0 cp --parents -P -t "$tree")
else
  (cd "$src" && tar -cf - --exclude=./build --exclude='./build-*' .) | tar -xf - -C "$tree"
fi
[ ! -e "$tree/build" ] || fail "the copy has a build folder"

cd "$tree"
bash bench/run.sh --files 3 --rounds 1 --runs 1 --no-install >"$scratch/run.log" 2>&1 ||
  { cat "$scratch/run.log" >&2; fail "bench/run.sh in a fresh copy"; }
grep -q "^| morvane / tar -cf " "$scratch/run.log" ||
  { cat "$scratch/run.log" >&2; fail "bench/run.sh printed no ratios"; }

status=0
bash bench/dos.sh --files 3 --rounds 1 >"$scratch/dos.log" 2>&1 || status=$?
if [ $status -eq 77 ]; then
  cat "$scratch/dos.log"
  echo "fresh_copy_test: bench/run.sh passes; bench/dos.sh skipped (a DOS piece is missing)"
  exit 77
fi
[ $status -eq 0 ] || { cat "$scratch/dos.log" >&2; fail "bench/dos.sh in a fresh copy: exit code $status"; }
grep -q "^| create / MVCOPY into one file " "$scratch/dos.log" ||
  { cat "$scratch/dos.log" >&2; fail "bench/dos.sh printed no ratios"; }
echo "fresh_copy_test: bench/run.sh and bench/dos.sh run from a fresh copy of the tree"
