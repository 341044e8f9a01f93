#!/usr/bin/env bash
# MORVANE.COM inside DOS (headless DOSBox), in one DOSBox session:
#  - speed: packing and unpacking 255 files of 20,000 bytes against COPY /B
#    of the same files into one file and back into a directory, each run
#    timed by the BIOS tick count (18.2 a second) through MVRUN.COM; ratios
#    are the medians of the rounds' paired ratios. DOSBox's COPY runs
#    outside the emulated machine (the clock does not move while it copies),
#    so MVCOPY.COM, which copies through DOS as COPY /B does, is the floor;
#    Round 0 is a warm-up, not counted: with cycles=max DOSBox raises its
#    speed during the first seconds of a session;
#  - memory: the .COM's size, its .bss, and the deepest stack of several
#    heavy runs (MVSTACK.COM: the same program, which paints the free part
#    of its segment at start and reports how deep the stack reached).
#
# Usage: bench/dos.sh [--rounds N] [--files N] [--size BYTES] [--build DIR]
#                     [--cycles max|N]  (N: a fixed speed, where the clock
#                     counts instructions only; DOSBox's file I/O takes no
#                     emulated time)
# Without --build it builds the dos preset first (cmake --preset dos &&
# cmake --build --preset dos, into build/dos); needs clang, lld and dosbox.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=7
files=255
size=20000
build=
cycles=max
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
# Exit code 77 (a test's "skipped") when a piece is missing, unless
# MORVANE_REQUIRE_DOS is set (CI).
missing() {
  echo "$1" >&2
  [ -n "${MORVANE_REQUIRE_DOS:-}" ] && exit 1
  exit 77
}
if [ -z "$build" ]; then
  build=build/dos
  echo "bench: building the dos preset in $build" >&2
  mkdir -p build
  { cmake --preset dos && cmake --build --preset dos; } >build/dos-bench.log 2>&1 ||
    missing "the dos preset did not build (are clang and lld installed?); see build/dos-bench.log"
fi
for f in MORVANE.COM MVSTACK.COM MVRUN.COM MVCOPY.COM MORVANE.map; do
  [ -f "$build/$f" ] || missing "no $build/$f: cmake --preset dos && cmake --build --preset dos"
done
command -v dosbox >/dev/null || missing "dosbox is not installed"

# A scratch folder DOS sees under its own name: C:\TMP\MBxxxxxx.
root=
for _ in $(seq 20); do
  name=MB$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
  if mkdir "/tmp/$name" 2>/dev/null; then root=/tmp/$name; break; fi
done
[ -n "$root" ] || { echo "no scratch folder" >&2; exit 1; }
[ -n "${KEEP:-}" ] || trap 'rm -rf "$root"' EXIT
dos='C:\TMP\'$name
cp "$build"/{MORVANE,MVSTACK,MVRUN,MVCOPY}.COM "$root/"
mkdir -p "$root/JOBS" "$root/SRC"

# The files: 255 of 20,000 bytes of text.
python3 - "$root/SRC" "$files" "$size" <<'EOF'
import sys
d, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(n):
    line = ("file %03d " % i + "abcdefghijklmnopqrstuvwxyz" * 3)[:62] + "\r\n"
    data = (line * (size // len(line) + 1))[:size]
    open("%s/F%03d.TXT" % (d, i), "w", newline="").write(data)
EOF
# An existing header, so that packing asks nothing; and a library whose
# index is shorter than its Count says (an I/O error, 100).
python3 - "$root" <<'EOF'
import sys
def field(t, w): return bytes([len(t)]) + t.encode() + bytes(w - len(t))
header = field("Benchmark", 36) + field("bench/dos.sh", 36)
open(sys.argv[1] + "/LIB.TFL", "wb").write(bytes([0]) + header)
open(sys.argv[1] + "/BAD.TFL", "wb").write(bytes([100]) + header + field("A.TXT", 12) + bytes(6))
EOF

job() {  # name program dir tail [keys]
  printf '%s\r\n%s\r\n%s\r\n%s\r\n\r\n' "$2" "$3" "$4" "${5:-}" >"$root/JOBS/$1.JOB"
  echo "$dos\\MVRUN.COM $dos\\JOBS\\$1.JOB" >>"$root/AUTOEXEC.TXT"
}
: >"$root/AUTOEXEC.TXT"

# COPY /B with a wildcard keeps only the last file in one target; "+" joins.
names=$(cd "$root/SRC" && ls | paste -sd+)
printf '@ECHO OFF\r\nCOPY /B %s ..\\ONE.BIN >NUL\r\n' "$names" >"$root/SRC/CAT.BAT"
mv "$root/SRC/CAT.BAT" "$root/CAT.BAT"

# Round 0 is not counted: DOSBox raises its speed during the first seconds.
for r in $(seq 0 "$rounds"); do
  job "CREATE$r" "$dos\\MORVANE.COM" "$dos" " lib src"
  job "CAT$r" 'Z:\COMMAND.COM' "$dos\\SRC" " /C $dos\\CAT.BAT"
  job "EXTRACT$r" "$dos\\MORVANE.COM" "$dos" " lib out$r -x"
  mkdir -p "$root/CP$r" "$root/MC$r"
  job "COPY$r" 'Z:\COMMAND.COM' "$dos" " /C COPY /B SRC\\*.* CP$r >NUL"
  job "MCAT$r" "$dos\\MVCOPY.COM" "$dos" " SRC\\*.* ONE$r.BIN"
  job "MCOPY$r" "$dos\\MVCOPY.COM" "$dos" " SRC\\*.* MC$r\\"
done

# The stack: MVSTACK.COM on the heaviest runs there are.
stack_runs=()
stack() {  # name dir tail [keys]
  mkdir -p "$root/$2"
  job "STK$2" "$dos\\MVSTACK.COM" "$dos\\$2" "$3" "${4:-}"
  stack_runs+=("$1:$2")
}
keys() { local s="" c; for c in $(printf '%s' "$1" | od -An -tx1); do s+=" 00${c^^}"; done; printf '%s' "$s"; }
stack usage S1 ""
stack create S2 " lib ..\\src -r" "$(keys "A description of 36 characters here!")"' 1C0D'"$(keys "An author")"' 1C0D'
stack extract S3 " ..\\lib.tfl out -x"
stack refuse S4 " ..\\lib.tfl ..\\none"
stack error S5 " ..\\bad.tfl out -x"
stack break S6 " lib ..\\src -r" "$(keys "Typed")"' BRK'
mkdir -p "$root/S7/BIG"
head -c 20001 /dev/zero | tr '\0' 'x' >"$root/S7/BIG/BIG.TXT"
stack refuse-listed S7 " ..\\lib.tfl big"

{
  printf '[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=16\n'
  printf '[cpu]\ncore=normal\ncycles=%s\n' "$cycles"
  printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
  printf '[autoexec]\nmount c /\nc:\n'
  cat "$root/AUTOEXEC.TXT"
  printf 'exit\n'
} >"$root/DOSBOX.CNF"

start=$(date +%s.%N)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 900 dosbox -conf "$root/DOSBOX.CNF" -exit \
  >"$root/dosbox.log" 2>&1 || { echo "DOSBox failed or timed out" >&2; exit 1; }
seconds=$(echo "$(date +%s.%N) - $start" | bc)

ticks() { tr -d '\r' <"$root/JOBS/$1.TIK"; }
code() { tr -d '\r' <"$root/JOBS/$1.RC"; }
for r in $(seq "$rounds"); do
  for j in CREATE EXTRACT CAT COPY MCAT MCOPY; do
    [ "$(code "$j$r")" = 0 ] || { echo "$j$r ended with exit code $(code "$j$r")" >&2; exit 1; }
  done
done
expected=$((files * size))
for f in ONE.BIN ONE1.BIN; do
  one=$(stat -c %s "$root/$f")
  [ "$one" -eq "$expected" ] || { echo "$f has $one bytes, not $expected" >&2; exit 1; }
done
cmp -s "$root/MC1/F000.TXT" "$root/SRC/F000.TXT" || { echo "MVCOPY's copy differs" >&2; exit 1; }
cmp -s "$root/OUT1/F000.TXT" "$root/SRC/F000.TXT" || { echo "extraction differs" >&2; exit 1; }

median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.2f", m}'; }
ratio() {  # a b: median of the rounds' ratios a/b
  for r in $(seq "$rounds"); do
    awk -v a="$(ticks "$1$r")" -v b="$(ticks "$2$r")" 'BEGIN { if (b == 0) b = 1; print a / b }'
  done | median
}
ms() { for r in $(seq "$rounds"); do awk -v t="$(ticks "$1$r")" 'BEGIN { print t * 54.925 }'; done | median; }

map=$build/MORVANE.map
addr() { awk -v s="$1" '{ for (i = 1; i <= NF; i++) if ($i == s) { print $1; exit } }' "$map"; }
bss_start=$((16#$(addr __bss_start)))
bss_end=$((16#$(addr __bss_end)))
heap=$((16#$(addr __heap_start)))
com=$(stat -c %s "$build/MORVANE.COM")
deepest=0
stack_lines=""
for s in "${stack_runs[@]}"; do
  n=${s%%:*}
  d=${s#*:}
  v=$(tr -d '\r' <"$root/$d/MVSTACK.TXT")
  stack_lines+="${stack_lines:+, }$n $v"
  [ "$v" -gt "$deepest" ] && deepest=$v
done
headroom=$((65536 - heap - 20001 - deepest))

echo "Command: bash bench/dos.sh --rounds $rounds --files $files --size $size"
echo "DOSBox $(dosbox --version 2>/dev/null | sed -n 's/^DOSBox version \([^,]*\).*/\1/p'), cycles=$cycles, machine=svga_s3; one session of $(printf '%.0f' "$seconds") s"
echo "Data: $files files x $size bytes; $rounds rounds; times in BIOS ticks (54.9 ms)"
echo
printf '| %-35s | ms    |\n' "run, median of $rounds"
echo "|-------------------------------------|-------|"
printf '| MORVANE lib src (create)            | %5.0f |\n' "$(ms CREATE)"
printf '| MVCOPY SRC\\*.* ONE.BIN (floor)      | %5.0f |\n' "$(ms MCAT)"
printf '| COPY /B F000.TXT+...+F%03d.TXT ONE   | %5.0f |\n' $((files - 1)) "$(ms CAT)"
printf '| MORVANE lib out -x (extract)        | %5.0f |\n' "$(ms EXTRACT)"
printf '| MVCOPY SRC\\*.* DIR\\ (floor)         | %5.0f |\n' "$(ms MCOPY)"
printf '| COPY /B SRC\\*.* DIR                 | %5.0f |\n' "$(ms COPY)"
echo
echo "| ratio, median of pairs              | value |"
echo "|-------------------------------------|-------|"
echo "| create / MVCOPY into one file       | $(ratio CREATE MCAT)  |"
echo "| extract / MVCOPY into a directory   | $(ratio EXTRACT MCOPY)  |"
echo
echo "COPY /B in DOSBox: $(for r in $(seq "$rounds"); do printf '%s ' "$(ticks "CAT$r")"; done)and $(for r in $(seq "$rounds"); do printf '%s ' "$(ticks "COPY$r")"; done)ticks (DOSBox copies natively, outside emulated time)."
echo
echo "MORVANE.COM: $com bytes; .bss $((bss_end - bss_start)) bytes (0x$(printf %X $bss_start)-0x$(printf %X $bss_end));"
echo "copy buffer 20001 bytes from 0x$(printf %X $heap); deepest stack $deepest bytes ($stack_lines);"
echo "headroom in the 64 KB segment: 65536 - $heap - 20001 - $deepest = $headroom bytes"
