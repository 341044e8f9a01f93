#!/usr/bin/env bash
# The README's install steps, on a build tree of the test's own configured
# from this source tree by the release preset with the tests off:
#  - without the DOS program (none built, none found): the .deb checked by
#    tests/package_test.sh (lintian, no empty folder, a manual that names no
#    DOS program); `cmake --install` into a scratch prefix, whose manual names
#    no DOS program either; then the uninstall step leaves no file there and
#    no folder of the package's own;
#  - with the DOS program given as argument, the same tree configured to take
#    it: `cmake --install` puts it under the prefix, the manual names it
#    there, and the uninstall step again leaves nothing.
# Exit code 77 (skipped) when package_test.sh skips (no lintian).
# Usage: tests/install_test.sh [<MORVANE.COM>]
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
dos_program=${1:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/build

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

log=$scratch/build.log
(cd "$src" && cmake -S . -B "$tree" --preset release -DMORVANE_TESTS=OFF -DMORVANE_DOS_PROGRAM=OFF \
  -DMORVANE_DOS_BUILD="$scratch/no-dos" && cmake --build "$tree" --parallel 4) >"$log" 2>&1 ||
  { cat "$log" >&2; fail "the release build"; }

status=0
bash "$src/tests/package_test.sh" "$tree" || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] || fail "the package without the DOS program"

# Installs into a new prefix, checks what is there and what the manual names,
# uninstalls, and checks that nothing of the package is left.
install_and_uninstall() {  # prefix with-dos
  local prefix=$1 with_dos=$2 text left
  cmake --install "$tree" --prefix "$prefix" >"$log" 2>&1 || { cat "$log" >&2; fail "cmake --install"; }
  for f in bin/morvane share/man/man1/morvane.1.gz share/doc/morvane/copyright \
      share/doc/morvane/changelog.gz; do
    [ -f "$prefix/$f" ] || fail "no $prefix/$f"
  done
  text=$(MANWIDTH=1000 man -l "$prefix/share/man/man1/morvane.1.gz" 2>/dev/null)
  if [ "$with_dos" = 1 ]; then
    cmp -s "$dos_program" "$prefix/share/morvane/MORVANE.COM" || fail "MORVANE.COM not installed"
    grep -qF "$prefix/share/morvane/MORVANE.COM" <<<"$text" ||
      fail "the manual does not name $prefix/share/morvane/MORVANE.COM"
  else
    [ ! -e "$prefix/share/morvane" ] || fail "a folder for no DOS program"
    ! grep -qE "share/morvane|/MORVANE\.COM" <<<"$text" || fail "the manual names a DOS program not installed"
  fi
  ! grep -qF /usr/share/morvane <<<"$text" || fail "the manual names /usr/share/morvane under $prefix"

  cmake -P "$tree/uninstall.cmake" >"$log" 2>&1 || { cat "$log" >&2; fail "the uninstall step"; }
  left=$(find "$prefix" \( -type f -o -type l -o -name morvane \) -print)
  [ -z "$left" ] || fail "left after the uninstall step:"$'\n'"$left"
}
command -v man >/dev/null || fail "man is needed to read the manual"
install_and_uninstall "$scratch/usr/local" 0

if [ -n "$dos_program" ] && [ -f "$dos_program" ]; then
  cmake "$tree" -DMORVANE_DOS_BUILD="$(dirname "$dos_program")" >"$log" 2>&1 &&
    cmake --build "$tree" --parallel 4 >>"$log" 2>&1 || { cat "$log" >&2; fail "the build with MORVANE.COM"; }
  install_and_uninstall "$scratch/opt/mv" 1
elif [ -n "${MORVANE_REQUIRE_DOS:-}" ]; then
  fail "no ${dos_program:-MORVANE.COM} to install: cmake --preset dos && cmake --build --preset dos"
fi
[ $status -eq 0 ] || exit 77
echo "install_test: the package and cmake --install, with and without MORVANE.COM, and the uninstall step"
