#!/usr/bin/env bash
# Makes the Windows release, morvane-VERSION-win64.zip: one folder holding
# MORVANE.EXE, README.TXT (the README, its Windows part first), LICENSE.TXT,
# the manual for this layout as plain text, MORVANE.TXT, all with Windows
# line ends, and DOS\MORVANE.COM (for DOS, or a DOS emulator): apart, since
# cmd runs MORVANE.COM before MORVANE.EXE where both lie in one folder. Builds the windows and dos presets first (nothing when they are up
# to date) unless --no-build is given.
#   windows_zip.sh [--no-build] [OUT_DIR]    (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."

build=yes
if [ "${1:-}" = "--no-build" ]; then
  build=no
  shift
fi
out=${1:-build/windows}
for tool in zip groff; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install zip groff-base)" >&2; exit 1; }
done
if [ "$build" = yes ]; then
  cmake --preset dos >/dev/null && cmake --build --preset dos >/dev/null
  cmake --preset windows >/dev/null && cmake --build --preset windows --target morvane_exe >/dev/null
fi
for program in build/windows/MORVANE.EXE build/dos/MORVANE.COM; do
  [ -f "$program" ] || { echo "$program is missing: build it first" >&2; exit 1; }
done

version=$(sed -n 's/^#define MORVANE_VERSION "\(.*\)"$/\1/p' src/tool/version.h)
name=morvane-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/DOS"
cp build/windows/MORVANE.EXE "$stage/$name/"
cp build/dos/MORVANE.COM "$stage/$name/DOS/"
crlf() { sed 's/\r*$/\r/'; }
# The title and its first paragraph, the Windows part, then the rest.
awk '
  /^## / { part = ($0 ~ /^## The Windows program/) ? "win" : "rest" }
  part == "" { head = head $0 "\n"; if ($0 == "" && ++blanks == 2) part = "rest"; next }
  part == "win" { win = win $0 "\n"; next }
  { rest = rest $0 "\n" }
  END { printf "%s%s%s", head, win, rest }
' README.md | crlf >"$stage/$name/README.TXT"
crlf <LICENSE >"$stage/$name/LICENSE.TXT"
# The manual as a terminal shows it, without the terminal's bold and
# underline, with the DOS program where the zip puts it.
sed -e 's|^\.ds MD .*|.ds MD DOS|' -e 's|^\.ds MS .*|.ds MS \\e|' doc/morvane.1 |
  groff -k -t -man -Tutf8 -P-c -P-b -P-o -P-u 2>/dev/null | crlf >"$stage/$name/MORVANE.TXT"
# The same sources give the same zip: the files' times are the commit's.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 0)
find "$stage/$name" -exec touch -d "@$stamp" {} +
mkdir -p "$out"
zip_path=$(cd "$out" && pwd)/$name-win64.zip
rm -f "$zip_path"
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X "$zip_path" -@)
echo "$zip_path: $(stat -c %s "$zip_path") bytes; MORVANE.EXE $(stat -c %s build/windows/MORVANE.EXE) bytes"
