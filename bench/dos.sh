#!/usr/bin/env bash
# MORVANE.COM inside DOS (headless DOSBox), one DOSBox session for each file
# size and speed (by default 20,000 and 100 bytes, at a fixed 3,000 cycles,
# a slow PC where the program's own work shows, and at cycles=max):
#  - speed: packing and unpacking 255 files against MVCOPY.COM, the
#    project's copy through DOS (open, one read into a 20,000-byte buffer,
#    write, close per file), into one file and into a directory; each run
#    timed through MVRUN.COM by the BIOS tick count (18.2 a second) and the
#    timer chip's count within the tick; ratios are the medians of the
#    rounds' paired ratios. COPY /B runs too, but DOSBox's COPY runs outside
#    the emulated machine (the clock does not move while it copies). Round 0
#    is a warm-up, not counted: with cycles=max DOSBox raises its speed
#    during the first seconds of a session. At a fixed speed the clock
#    counts the instructions DOSBox runs and its own cost of each DOS call;
#  - memory: the .COM's size, its .bss, and the deepest stack of several
#    heavy runs (MVSTACK.COM: the same program, which paints the free part
#    of its segment at start and reports how deep the stack reached);
#  - DOS calls per member: MVCALLS.COM, the same program counting its DOS
#    calls by function, packs and unpacks all the files and then one file;
#    the difference over the other members is what each costs. MVCOPY makes
#    for a file its FindNext, open, create, read, write and two closes;
#    packing may cost FindNext, open, read, write and close, unpacking
#    create, read, write and close, one of each. With --check-calls a member
#    that costs more ends the script with exit code 1 (the test that holds
#    the count);
#  - with --profile, where the time of one packing and one unpacking goes
#    at each setting, by function (MVRUN's sampling of the program's
#    instruction pointer, 256 times a BIOS tick; a DOS call's own cost
#    shows on the instructions just behind it).
#
# Usage: bench/dos.sh [--rounds N] [--files N] [--size BYTES[,BYTES...]]
#                     [--cycles max|N[,...]] [--build DIR] [--profile]
#                     [--check-calls]
# Without --build it builds the dos preset first (cmake --preset dos &&
# cmake --build --preset dos, into build/dos); needs clang, lld and dosbox.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=7
files=255
sizes=20000,100
build=
speeds=3000,max
profile=
check_calls=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size) sizes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --cycles) speeds=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    --check-calls) check_calls=1; shift ;;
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
for f in MORVANE.COM MVSTACK.COM MVCALLS.COM MVRUN.COM MVCOPY.COM MORVANE.map; do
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
cp "$build"/{MORVANE,MVSTACK,MVCALLS,MVRUN,MVCOPY}.COM "$root/"

# An existing header, so that packing asks nothing; and a library whose
# index is shorter than its Count says (an I/O error, 100).
python3 - "$root" <<'EOF'
import sys
def field(t, w): return bytes([len(t)]) + t.encode() + bytes(w - len(t))
header = field("Benchmark", 36) + field("bench/dos.sh", 36)
open(sys.argv[1] + "/LIB.TFL", "wb").write(bytes([0]) + header)
open(sys.argv[1] + "/BAD.TFL", "wb").write(bytes([100]) + header + field("A.TXT", 12) + bytes(6))
EOF

ticks() { tr -d '\r\n' <"$root/JOBS/$1.TIK"; }
code() { tr -d '\r' <"$root/JOBS/$1.RC"; }
median() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.2f", m}'; }
ratio() {  # a b: median of the rounds' ratios a/b
  for r in $(seq "$rounds"); do
    awk -v a="$(ticks "$1$r")" -v b="$(ticks "$2$r")" 'BEGIN { if (b == 0) b = 1; print a / b }'
  done | median
}
ms() { for r in $(seq "$rounds"); do awk -v t="$(ticks "$1$r")" 'BEGIN { print t * 54.925 }'; done | median; }
keys() { local s="" c; for c in $(printf '%s' "$1" | od -An -tx1); do s+=" 00${c^^}"; done; printf '%s' "$s"; }

job() {  # name program dir tail [keys] [options]
  printf '%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n' "$2" "$3" "$4" "${5:-}" "${6:-}" >"$root/JOBS/$1.JOB"
  echo "$dos\\MVRUN.COM $dos\\JOBS\\$1.JOB" >>"$root/AUTOEXEC.TXT"
}

# The functions of MORVANE.map with the most samples in NAME.PRF.
top_functions() {  # name
  python3 - "$root/JOBS/$1.PRF" "$root/JOBS/$1.PRO" "$build/MORVANE.map" <<'EOF'
import collections, re, struct, sys
counts = struct.unpack('<4096H', open(sys.argv[1], 'rb').read())
other = int(open(sys.argv[2]).read().strip())
syms = []
for line in open(sys.argv[3]):
    m = re.match(r'^\s*([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+\d+ {17}(\S.*)$', line)
    if m:
        syms.append((int(m.group(1), 16), m.group(2)))
syms.sort()
by = collections.Counter()
for bucket, n in enumerate(counts):
    if not n:
        continue
    name = '?'
    for addr, sym in syms:
        if addr > bucket * 16 + 8:
            break
        name = sym
    for noise in ('(anonymous namespace)::', ' (.llvm.merged)', '(unsigned char)', 'void '):
        name = name.replace(noise, '')
    by[re.sub(r'\(.*$', '', name)] += n
total = sum(counts) + other
print("    %d samples; outside the program (DOS, BIOS) %d" % (total, other))
for name, n in by.most_common(12):
    print("    %5.1f %%  %s" % (100.0 * n / total, name))
EOF
}

# One session for each size and speed: the files, the rounds, the stack
# runs (in the first session only), DOSBox, then the figures.
declare -A result
first=1
memory=
IFS=, read -r -a size_list <<<"$sizes"
IFS=, read -r -a speed_list <<<"$speeds"
for size in "${size_list[@]}"; do
  for cycles in "${speed_list[@]}"; do
    rm -rf "$root"/JOBS "$root"/SRC "$root"/OUT* "$root"/CP* "$root"/MC* "$root"/ONE*.BIN
    mkdir -p "$root/JOBS" "$root/SRC"
    : >"$root/AUTOEXEC.TXT"
    python3 - "$root/SRC" "$files" "$size" <<'EOF'
import sys
d, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(n):
    line = ("file %03d " % i + "abcdefghijklmnopqrstuvwxyz" * 3)[:62] + "\r\n"
    data = (line * (size // len(line) + 1))[:size]
    open("%s/F%03d.TXT" % (d, i), "w", newline="").write(data)
EOF
    # COPY /B with a wildcard keeps only the last file in one target; "+" joins.
    names=$(cd "$root/SRC" && ls | paste -sd+)
    printf '@ECHO OFF\r\nCOPY /B %s ..\\ONE.BIN >NUL\r\n' "$names" >"$root/CAT.BAT"

    for r in $(seq 0 "$rounds"); do
      job "CREATE$r" "$dos\\MORVANE.COM" "$dos" " lib src"
      job "CAT$r" 'Z:\COMMAND.COM' "$dos\\SRC" " /C $dos\\CAT.BAT"
      job "EXTRACT$r" "$dos\\MORVANE.COM" "$dos" " lib out$r -x"
      mkdir -p "$root/CP$r" "$root/MC$r"
      job "COPY$r" 'Z:\COMMAND.COM' "$dos" " /C COPY /B SRC\\*.* CP$r >NUL"
      job "MCAT$r" "$dos\\MVCOPY.COM" "$dos" " SRC\\*.* ONE$r.BIN"
      job "MCOPY$r" "$dos\\MVCOPY.COM" "$dos" " SRC\\*.* MC$r\\"
    done
    if [ -n "$profile" ]; then
      job PCREATE "$dos\\MORVANE.COM" "$dos" " lib src" "" prof
      job PEXTRACT "$dos\\MORVANE.COM" "$dos" " lib outp -x" "" prof
    fi

    # The stack: MVSTACK.COM on the heaviest runs there are.
    if [ -n "$first" ]; then
      stack_runs=()
      stack() {  # name dir tail [keys]
        mkdir -p "$root/$2"
        job "STK$2" "$dos\\MVSTACK.COM" "$dos\\$2" "$3" "${4:-}"
        stack_runs+=("$1:$2")
      }
      stack usage S1 ""
      stack create S2 " lib ..\\src -r" "$(keys "A description of 36 characters here!")"' 1C0D'"$(keys "An author")"' 1C0D'
      stack extract S3 " ..\\lib.tfl out -x"
      stack refuse S4 " ..\\lib.tfl ..\\none"
      stack error S5 " ..\\bad.tfl out -x"
      stack break S6 " lib ..\\src -r" "$(keys "Typed")"' BRK'
      mkdir -p "$root/S7/BIG"
      head -c 20001 /dev/zero | tr '\0' 'x' >"$root/S7/BIG/BIG.TXT"
      stack refuse-listed S7 " ..\\lib.tfl big"

      # The DOS calls: all the files and one, packed and then unpacked.
      mkdir -p "$root/K1" "$root/K2/ONE" "$root/K3" "$root/K4"
      cp "$root/LIB.TFL" "$root/K1/LIB.TFL"
      cp "$root/LIB.TFL" "$root/K2/LIB.TFL"
      cp "$root/SRC/F000.TXT" "$root/K2/ONE/"
      job CALLS1 "$dos\\MVCALLS.COM" "$dos\\K1" " lib ..\\src"
      job CALLS2 "$dos\\MVCALLS.COM" "$dos\\K2" " lib one"
      job CALLS3 "$dos\\MVCALLS.COM" "$dos\\K3" " ..\\K1\\LIB.TFL out -x"
      job CALLS4 "$dos\\MVCALLS.COM" "$dos\\K4" " ..\\K2\\LIB.TFL out -x"
    fi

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

    echo "Command: bash bench/dos.sh --rounds $rounds --files $files --size $size --cycles $cycles"
    echo "DOSBox $(dosbox --version 2>/dev/null | sed -n 's/^DOSBox version \([^,]*\).*/\1/p'), cycles=$cycles, machine=svga_s3; one session of $(printf '%.0f' "$seconds") s"
    echo "Data: $files files x $size bytes; $rounds rounds; times from the BIOS tick and the timer chip"
    echo
    printf '| %-35s | ms     |\n' "run, median of $rounds"
    echo "|-------------------------------------|--------|"
    printf '| MORVANE lib src (create)            | %6.1f |\n' "$(ms CREATE)"
    printf '| MVCOPY SRC\\*.* ONE.BIN (floor)      | %6.1f |\n' "$(ms MCAT)"
    printf '| COPY /B F000.TXT+...+F%03d.TXT ONE   | %6.1f |\n' $((files - 1)) "$(ms CAT)"
    printf '| MORVANE lib out -x (extract)        | %6.1f |\n' "$(ms EXTRACT)"
    printf '| MVCOPY SRC\\*.* DIR\\ (floor)         | %6.1f |\n' "$(ms MCOPY)"
    printf '| COPY /B SRC\\*.* DIR                 | %6.1f |\n' "$(ms COPY)"
    echo
    echo "| ratio, median of pairs              | value |"
    echo "|-------------------------------------|-------|"
    echo "| create / MVCOPY into one file       | $(ratio CREATE MCAT)  |"
    echo "| extract / MVCOPY into a directory   | $(ratio EXTRACT MCOPY)  |"
    echo
    result["$size $cycles"]="$(ratio CREATE MCAT) $(ratio EXTRACT MCOPY)"
    if [ -n "$profile" ]; then
      for j in PCREATE PEXTRACT; do
        echo "  Where the time goes, ${j#P} at cycles=$cycles, $size bytes:"
        top_functions "$j"
      done
      echo
    fi

    if [ -n "$first" ]; then
      first=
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
      # Per member: (all files - one file) / (files - 1), by function.
      per_member() {  # all-dir one-dir
        awk -v d=$((files > 1 ? files - 1 : 1)) '
          { sub(/\r$/, "") }
          FNR == NR { all[$1] = $2; seen[$1] = 1; next }
          { one[$1] = $2; seen[$1] = 1 }
          END { for (f in seen) { v = (all[f] - one[f]) / d; if (v > 0.005 || v < -0.005) printf "%s %.2f\n", f, v } }
        ' "$root/$1/MVCALLS.TXT" "$root/$2/MVCALLS.TXT" | sort
      }
      calls_create=$(per_member K1 K2)
      calls_extract=$(per_member K3 K4)
      calls_text() { awk '{ printf "%s%sh %s", (NR > 1 ? ", " : ""), $1, $2 }' <<<"$1"; }
      # What a member may cost: the functions named, once each.
      calls_within() {  # counts allowed-functions
        awk -v ok="$2" 'BEGIN { n = split(ok, a, " "); for (i = 1; i <= n; i++) allowed[a[i]] = 1 }
          { if (!($1 in allowed) || $2 > 1.005) bad = 1 } END { exit bad }' <<<"$1"
      }
      calls_verdict=ok
      calls_within "$calls_create" "3D 3E 3F 40 4F" || calls_verdict=GAP
      calls_within "$calls_extract" "3E 3F 40 5B" || calls_verdict=GAP
      calls="DOS calls per member (MVCALLS.COM, function and count): create $(calls_text "$calls_create"); extract $(calls_text "$calls_extract"); none beyond MVCOPY's open or create, read, write, close (and the listing's FindNext): $calls_verdict"
      memory="MORVANE.COM: $com bytes (goal: at most 26624); .bss $((bss_end - bss_start)) bytes (0x$(printf %X $bss_start)-0x$(printf %X $bss_end));
copy buffer 20001 bytes from 0x$(printf %X $heap); deepest stack $deepest bytes ($stack_lines);
headroom in the 64 KB segment: 65536 - $heap - 20001 - $deepest = $headroom bytes (goal: at least 4096)"
    fi
  done
done

# The goals, at the fixed speed of a slow PC, as times MVCOPY's time:
# packing at most 1.3 for 20,000-byte files and 1.6 for 100-byte files,
# unpacking at most 1.1 and 1.4.
goal() {  # size cycles: the goals of packing and unpacking
  [ "$2" = max ] && return
  if [ "$1" -ge 20000 ]; then echo 1.3 1.1; elif [ "$1" -le 100 ]; then echo 1.6 1.4; fi
}
echo "| files x bytes | cycles | create / MVCOPY | extract / MVCOPY | goal          |"
echo "|---------------|--------|-----------------|------------------|---------------|"
for size in "${size_list[@]}"; do
  for cycles in "${speed_list[@]}"; do
    read -r c x <<<"${result["$size $cycles"]}"
    read -r gc gx <<<"$(goal "$size" "$cycles")"
    verdict=""
    if [ -n "$gc" ]; then
      verdict="<= $gc, $gx $(awk -v c="$c" -v x="$x" -v gc="$gc" -v gx="$gx" 'BEGIN { print (c <= gc && x <= gx) ? "ok" : "GAP" }')"
    fi
    printf '| %3d x %-7d | %-6s | %15s | %16s | %-13s |\n' "$files" "$size" "$cycles" "$c" "$x" "$verdict"
  done
done
echo
echo "$memory"
echo "$calls"
if [ -n "$check_calls" ] && [ "$calls_verdict" != ok ]; then
  echo "a member costs DOS calls beyond what MVCOPY makes for a file" >&2
  exit 1
fi
