#!/usr/bin/env bash
# MORVANE.EXE under Wine (headless, a scratch prefix unless WINEPREFIX names
# one), against floors that make only the Win32 calls each job needs, built
# by the same toolchain and in the same way (no C runtime, kernel32 only):
# bench/floor_windows_create.c reads each file and writes them into a new
# file, flushes it and moves it over the old library in one durable step;
# bench/floor_windows_extract.c reads the index, then per member one read,
# one create, one write, one close. Every run is a Wine process of its own,
# so Wine's start is in both; it is measured on its own too (a floor that
# ends at once), and the ratios of the work beyond it are given as well.
# Each round runs the jobs side by side (extraction into a new folder, as
# bench/run.sh unpacks, and again over the files it left); the ratios are the medians of
# the rounds' paired ratios. Round 0 is a warm-up, not counted.
#
# Usage: bench/windows.sh [--rounds N] [--files N] [--size BYTES] [--build DIR]
# Needs the windows preset built (cmake --preset windows && cmake --build
# --preset windows) and wine64; exit code 77 (skipped) when a piece is
# missing, unless MORVANE_REQUIRE_WINDOWS is set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

rounds=9
files=255
size=20000
build=build/windows
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
missing() {
  echo "$1" >&2
  [ -n "${MORVANE_REQUIRE_WINDOWS:-}" ] && exit 1
  exit 77
}
for f in MORVANE.EXE FLOORC.EXE FLOORX.EXE; do
  [ -f "$build/$f" ] || missing "no $build/$f: cmake --preset windows && cmake --build --preset windows"
done
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || missing "wine64 is not installed"
build=$(cd "$build" && pwd)

work=$(mktemp -d /tmp/morvane-wbench.XXXXXX)
stop_keeper() {
  [ -f "$work/keeper.pid" ] && kill "$(cat "$work/keeper.pid")" 2>/dev/null
  rm -f "$work/keeper.pid"
  wait 2>/dev/null || true
}
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$work/prefix
  bash tests/windows/wine.sh --make-prefix "$WINEPREFIX"
  trap 'stop_keeper; bash "$root/tests/windows/wine.sh" --remove-prefix "$WINEPREFIX"; rm -rf "$work"' EXIT
else
  trap 'stop_keeper; rm -rf "$work"' EXIT
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The texts: each file its own first line, then the same prose.
mkdir "$work/SRC"
prose=$(awk -v size="$size" 'BEGIN {
  while (length(s) < size) s = s "A plain line of text, packed and unpacked again, line after line.\n"
  printf "%s", substr(s, 1, size) }')
for i in $(seq 1 "$files"); do
  printf 'File %03d\n%s' "$i" "$prose" | head -c "$size" >"$work/SRC/T$(printf %03d "$i").TXT"
done

cd "$work"
# A Wine process that waits for the whole run, so that Wine's own services
# stay up between the timed runs, as Windows's do: otherwise a run now and
# then pays a second for Wine starting them again.
# (Its input is a pipe from a sleep of this script's; the sleep's end ends
# it.)
{
  sleep 86400 &
  echo $! >"$work/keeper.pid"
  wait
} | "$wine" cmd.exe >/dev/null 2>&1 &
run() { "$wine" "$@" >/dev/null 2>&1 </dev/null; }
printf 'Benchmark texts\nbench/windows.sh\n' | "$wine" "$build/MORVANE.EXE" BENCH.TFL SRC >first.log 2>&1 ||
  { cat first.log >&2; exit 1; }
run "$build/MORVANE.EXE" BENCH.TFL OUT -x || { echo "the extraction failed" >&2; exit 1; }
diff -r SRC OUT >/dev/null || { echo "the extracted files differ from the originals" >&2; exit 1; }
run "$build/FLOORC.EXE" SRC FLOOR.TFL || { echo "the creation floor failed" >&2; exit 1; }
run "$build/FLOORX.EXE" BENCH.TFL FLOOROUT || { echo "the extraction floor failed" >&2; exit 1; }
diff -r SRC FLOOROUT >/dev/null || { echo "the extraction floor's files differ" >&2; exit 1; }

# Milliseconds of one run of a command.
timed() {
  local start end
  start=$(date +%s%N)
  run "$@" || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
: >times.txt
for r in $(seq 0 "$rounds"); do
  start=$(timed "$build/FLOORC.EXE")
  create=$(timed "$build/MORVANE.EXE" BENCH.TFL SRC)
  floor_c=$(timed "$build/FLOORC.EXE" SRC FLOOR.TFL)
  # Into a new folder, as the Linux benchmark unpacks; then once more over
  # the files that run left.
  rm -rf OUT FLOOROUT
  extract=$(timed "$build/MORVANE.EXE" BENCH.TFL OUT -x)
  floor_x=$(timed "$build/FLOORX.EXE" BENCH.TFL FLOOROUT)
  over=$(timed "$build/MORVANE.EXE" BENCH.TFL OUT -x)
  floor_o=$(timed "$build/FLOORX.EXE" BENCH.TFL FLOOROUT)
  [ "$r" -eq 0 ] || echo "$start $create $floor_c $extract $floor_x $over $floor_o" >>times.txt
done
diff -r SRC OUT >/dev/null || { echo "the extracted files differ from the originals" >&2; exit 1; }
stop_keeper

echo "bench/windows.sh: $files files of $size bytes, $rounds rounds, under $("$wine" --version 2>/dev/null)"
echo "MORVANE.EXE: $(stat -c %s "$build/MORVANE.EXE") bytes (FLOORC.EXE $(stat -c %s "$build/FLOORC.EXE"), FLOORX.EXE $(stat -c %s "$build/FLOORX.EXE"))"
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  {
    n++; s[n] = $1; c[n] = $2; fc[n] = $3; x[n] = $4; fx[n] = $5; o[n] = $6; fo[n] = $7
    rc[n] = ratio($2, $3); rx[n] = ratio($4, $5); ro[n] = ratio($6, $7)
    wc[n] = ratio($2 - $1, $3 - $1); wx[n] = ratio($4 - $1, $5 - $1); wo[n] = ratio($6 - $1, $7 - $1)
  }
  END {
    printf "Wine start (a program that ends at once): median %d ms\n", median(s, n)
    printf "creation: MORVANE.EXE %d ms, floor %d ms; ratio %.2f (beyond the start %.2f)\n", median(c, n), median(fc, n), median(rc, n), median(wc, n)
    printf "extraction into a new folder: MORVANE.EXE %d ms, floor %d ms; ratio %.2f (beyond the start %.2f)\n", median(x, n), median(fx, n), median(rx, n), median(wx, n)
    printf "extraction over the last run'"'"'s files: MORVANE.EXE %d ms, floor %d ms; ratio %.2f (beyond the start %.2f)\n", median(o, n), median(fo, n), median(ro, n), median(wo, n)
  }' times.txt
