#!/usr/bin/env bash
# scripts/dos.sh as a user runs it, headless: a folder packed with the
# prompts answered by --answer (the library byte for byte the one the Linux
# program makes of it with the same answers), unpacked again, a prompt with
# no answer left (Ctrl-Break, 255, no library), and a run with the keys left
# to the keyboard as in a window. Exit code 77 (skipped) when DOSBox or the
# DOS build is missing, unless MORVANE_REQUIRE_DOS is set.
# Usage: tests/dos_script_test.sh <dos-build-dir> <linux-morvane>
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: dos_script_test.sh <dos-build-dir> <linux-morvane>}
linux=${2:?usage: dos_script_test.sh <dos-build-dir> <linux-morvane>}
linux=$(cd "$(dirname "$linux")" && pwd)/$(basename "$linux")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
missing() {
  echo "dos_script_test: $1; skipped"
  [ -z "${MORVANE_REQUIRE_DOS:-}" ] || fail "$1"
  exit 77
}
command -v dosbox >/dev/null || missing "dosbox is not installed"
for f in MORVANE.COM MVRUN.COM; do
  [ -f "$build/$f" ] || missing "no $build/$f"
done

work=$scratch/work
mkdir -p "$work/texts"
printf 'Hello from DOS.\r\n' >"$work/texts/HELLO.TXT"
printf 'Two\r\nlines\r\n' >"$work/texts/NOTES.TXT"
: >"$work/texts/EMPTY.TXT"
cp -r "$work/texts" "$scratch/texts"

# Runs the script headless; its output in $out, its exit code in $rc.
dos() {
  rc=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY bash "$src/scripts/dos.sh" --build "$build" "$@" 2>&1) ||
    rc=$?
}
shows() { grep -qxF -- "$1" <<<"$out" || fail "no line \"$1\" in:"$'\n'"$out"; }

dos --answer "Caf$(printf '\u00e9') notes" --answer "Ann" "$work" lib texts
[ $rc -eq 0 ] || fail "packing: exit code $rc"$'\n'"$out"
shows "Enter library description: Caf$(printf '\u00e9') notes"
shows 'Library "C:\LIB.TFL" successfully created [3 files]'
shows "Exit code: 0"
(cd "$scratch" && printf 'Caf\u00e9 notes\nAnn\n' | "$linux" linux.tfl texts >/dev/null) ||
  fail "the Linux program did not pack the same folder"
cmp "$work/LIB.TFL" "$scratch/LINUX.TFL" || fail "the library differs from the Linux program's"

dos "$work" lib out -x
[ $rc -eq 0 ] || fail "unpacking: exit code $rc"$'\n'"$out"
shows '3 files extracted successfully from library "C:\LIB.TFL"'
diff -r "$work/texts" "$work/OUT" >/dev/null || fail "the unpacked files differ"

dos "$work" new texts
[ $rc -eq 255 ] || fail "a prompt without an answer: exit code $rc"$'\n'"$out"
shows "Enter library description: ^C"
shows "Exit code: 255"
[ ! -e "$work/NEW.TFL" ] || fail "a library was made though the run was broken off"

# With a display the keys are the keyboard's; this one asks for none.
rc=0
out=$(DISPLAY=:99 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bash "$src/scripts/dos.sh" \
  --build "$build" "$work" lib.tfl again -x 2>&1) || rc=$?
[ $rc -eq 0 ] || fail "unpacking with the keys left to the keyboard: exit code $rc"$'\n'"$out"
diff -r "$work/texts" "$work/AGAIN" >/dev/null || fail "the files unpacked again differ"
echo "dos_script_test: scripts/dos.sh packs and unpacks a folder in DOSBox"
