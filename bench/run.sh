#!/usr/bin/env bash
# Measures creation and extraction of a library against tar, against the
# floor of plain copying, and against the floors of the job itself: small C
# programs in bench/ that make only the system calls each job needs
# (floor_create.c: read each file, write them into one, fsync, rename over
# the old library, fsync the folder; floor_extract.c: read the index, then
# per member one read, one open of a new file relative to the folder, one
# write, one close; and over the files of a run before, each member written
# beside its old file and renamed over it). A C compiler (cc) builds them;
# without one their rows are left out.
#
#   bash bench/run.sh                 # 255 files of 20,000 bytes, 20 rounds of 5 runs
#   bash bench/run.sh --files 3 --rounds 1 --runs 1 --no-install   # a quick smoke run
#
# Options:
#   --files N      files in the directory (1 to 255; default 255)
#   --size BYTES   bytes per file (1 to 20000; default 20000)
#   --rounds N     hyperfine rounds (default 20); each round times every command
#   --runs N       runs of each command per round (default 5)
#   --binary PATH  the morvane to measure (default: a release build in build/bench)
#   --dir DIR      where the scratch folder goes (default: $TMPDIR or /tmp)
#   --no-install   never apt-get a missing tool; time without hyperfine instead
#   --loop         time with the plain loop even when hyperfine is there
#
# Timing: every round runs hyperfine over all commands, one after the other,
# so the runs of a round were made close together; run i of morvane is paired
# with run i of tar (and of cat) in the same round, and the report gives the
# median of those ratios. Without hyperfine the same pairs are timed by a
# small loop here. System calls per member come from strace -c -f (the
# difference between a run over all files and a run over one file), and the
# bytes sent to a terminal from a run under script(1) on an 80x25 pty.
set -euo pipefail

cmdline="bash bench/run.sh${*:+ $*}"
files=255
size=20000
rounds=20
runs=5
binary=""
base_dir=${TMPDIR:-/tmp}
install=1
loop=0

while [ $# -gt 0 ]; do
  case "$1" in
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --dir) base_dir=$2; shift 2 ;;
    --no-install) install=0; shift ;;
    --loop) loop=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

die() { echo "bench: $*" >&2; exit 1; }
is_count() { [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
is_count "$files" 1 255 || die "--files must be 1 to 255 (a library holds at most 255 members)"
is_count "$size" 1 20000 || die "--size must be 1 to 20000 (the largest member)"
is_count "$rounds" 1 1000 || die "--rounds must be 1 to 1000"
is_count "$runs" 1 1000 || die "--runs must be 1 to 1000"

root=$(cd "$(dirname "$0")/.." && pwd)

apt_install() {
  [ $install -eq 1 ] || return 1
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "bench: installing $*" >&2
  $sudo apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@" >&2
}

command -v tar >/dev/null || die "tar is needed"
[ $loop -eq 1 ] || command -v hyperfine >/dev/null || apt_install hyperfine ||
  echo "bench: no hyperfine; timing with a plain loop" >&2
command -v strace >/dev/null || apt_install strace || echo "bench: no strace; system calls not counted" >&2
command -v script >/dev/null || apt_install bsdutils || echo "bench: no script(1); terminal bytes not measured" >&2

if [ -z "$binary" ]; then
  echo "bench: building a release binary in build/bench" >&2
  mkdir -p "$root/build"
  { cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF &&
    cmake --build "$root/build/bench" --target morvane; } >"$root/build/bench.log" 2>&1 ||
    { cat "$root/build/bench.log" >&2; die "the build failed"; }
  binary=$root/build/bench/morvane
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
[ -x "$binary" ] || die "no program at $binary"

work=$(mktemp -d "$base_dir/morvbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Any argument that contains a command selects it, the paths included.
upper=${work^^}
case "$upper" in
  *-X*|*-R*|*EXEC*|*DISP*) die "the scratch path $work holds -x, -r, exec or disp; pick another --dir" ;;
esac
# Leak checks cannot run under strace; they do not matter for a measurement.
# A sanitized build also accepts the preloaded shim below.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:verify_asan_link_order=0}

# The texts: each file starts with its own line, then the same prose.
make_texts() {  # dir count
  mkdir -p "$1"
  awk -v n="$2" -v size="$size" -v dir="$1" 'BEGIN {
    base = ""
    for (i = 1; length(base) < size; i++)
      base = base sprintf("Line %05d: a plain line of text, packed and unpacked again.\n", i)
    for (f = 1; f <= n; f++) {
      name = sprintf("%s/T%03d.TXT", dir, f)
      printf "%s", substr(sprintf("File %03d\n", f) base, 1, size) > name
      close(name)
    }
  }'
}
make_texts "$work/src" "$files"
make_texts "$work/one" 1
mkdir -p "$work/tarout" "$work/cpout"

# An empty library with a header, so that every creation keeps that header
# and none stops at a prompt: the count 0, then two text fields of 37 bytes.
empty_library() {  # path
  local text
  {
    printf '\0'
    for text in "Benchmark texts" "bench/run.sh"; do
      printf "\\$(printf %03o ${#text})%s" "$text"
      head -c $((36 - ${#text})) /dev/zero
    done
  } >"$1"
}
empty_library "$work/BENCH.TFL"
empty_library "$work/ONE.TFL"
"$binary" "$work/BENCH.TFL" "$work/src" >"$work/first.log" 2>&1 </dev/null ||
  { cat "$work/first.log" >&2; die "the first creation failed"; }
"$binary" "$work/ONE.TFL" "$work/one" >/dev/null 2>&1 </dev/null || die "the creation of one file failed"
"$binary" "$work/BENCH.TFL" "$work/OUT" -x >"$work/extract.log" 2>&1 ||
  { cat "$work/extract.log" >&2; die "the extraction failed"; }
diff -r "$work/src" "$work/OUT" >/dev/null || die "the extracted files differ from the originals"

q() { printf '%q' "$1"; }
b=$(q "$binary")
w=$(q "$work")
names=(create tar_c cat extract tar_x cp extract_over)
commands=(
  "$b $w/BENCH.TFL $w/src"
  "tar -cf $w/b.tar -C $w src"
  "cat $w/src/* > $w/cat.out"
  "$b $w/BENCH.TFL $w/OUT -x"
  "tar -xf $w/b.tar -C $w/tarout"
  "cp $w/src/* $w/cpout/"
  "$b $w/BENCH.TFL $w/OVER -x"
)
# Untimed, before every run: each extraction starts from an empty target, as
# unpacking into a new directory does (over existing files tar unlinks them
# first while morvane and cp truncate them, which ext4 makes costly).
prepares=(
  "true"
  "true"
  "true"
  "rm -rf $w/OUT"
  "rm -rf $w/tarout/src"
  "rm -f $w/cpout/*"
  "true"
)
# Extraction over the files of the run before: each member replaces its file.
"$binary" "$work/BENCH.TFL" "$work/OVER" -x >/dev/null 2>&1 </dev/null || die "the extraction into OVER failed"

# The floors of the job, where a C compiler can build them. The durable
# floor replaces a library of its own, as creation replaces BENCH.TFL. The
# extraction floors unpack into the very folders morvane does, OUT (made
# afresh before each run) and OVER: where ext4 puts a new folder and its
# files moves the time of the same program by up to 15% between two folders
# of one scratch folder, which would be a bias of the run, not a cost of
# either program. The floors' own folders only check what they unpack.
if command -v cc >/dev/null &&
    cc -O2 -o "$work/floor_create" "$root/bench/floor_create.c" 2>"$work/cc.log" &&
    cc -O2 -o "$work/floor_extract" "$root/bench/floor_extract.c" 2>>"$work/cc.log" &&
    "$work/floor_create" "$work/src" "$work/FLOOR.TFL" &&
    "$work/floor_extract" "$work/BENCH.TFL" "$work/FLOOROUT" &&
    diff -r "$work/src" "$work/FLOOROUT" >/dev/null &&
    cp -r "$work/FLOOROUT" "$work/FLOOROVER" &&
    "$work/floor_extract" "$work/BENCH.TFL" "$work/FLOOROVER" over &&
    diff -r "$work/src" "$work/FLOOROVER" >/dev/null; then
  names+=(floor_c floor_x floor_xo)
  commands+=("$w/floor_create $w/src $w/FLOOR.TFL" "$w/floor_extract $w/BENCH.TFL $w/OUT"
    "$w/floor_extract $w/BENCH.TFL $w/OVER over")
  prepares+=("true" "rm -rf $w/OUT" "true")
else
  echo "bench: no C compiler for the floors of the job; their rows are left out" >&2
fi
# What creation costs without its flush to the disk: fsync made a no-op by a
# preloaded shim, where a C compiler can build one. Shown, not a goal.
if command -v cc >/dev/null &&
    printf 'int fsync(int f) { (void)f; return 0; }\nint fdatasync(int f) { (void)f; return 0; }\n' |
      cc -shared -fPIC -O2 -x c -o "$work/nosync.so" - 2>/dev/null &&
    LD_PRELOAD=$work/nosync.so "$binary" "$work/BENCH.TFL" "$work/src" >/dev/null 2>&1 </dev/null; then
  names+=(create_nosync)
  commands+=("LD_PRELOAD=$w/nosync.so ${commands[0]}")
  prepares+=("true")
fi
tar -cf "$work/b.tar" -C "$work" src

# Within a round the commands run one after the other, each compared pair
# side by side (morvane, then the floor it is held to), so that run i of
# one and run i of the other are close together in time.
order=()
for n in create floor_c create_nosync tar_c cat extract floor_x tar_x cp extract_over floor_xo; do
  for k in "${!names[@]}"; do [ "${names[$k]}" = "$n" ] && order+=("$k"); done
done
# Every timed run becomes one line "round command seconds" in times.txt.
timing=hyperfine
if [ $loop -eq 0 ] && command -v hyperfine >/dev/null; then
  for ((r = 1; r <= rounds; r++)); do
    args=()
    cmds=()
    ordered=()
    for k in "${order[@]}"; do
      args+=(--prepare "${prepares[$k]}")
      cmds+=("${commands[$k]}")
      ordered+=("${names[$k]}")
    done
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/round$r.json" \
      "${args[@]}" "${cmds[@]}" >/dev/null 2>"$work/hyperfine.err" ||
      { cat "$work/hyperfine.err" >&2; die "hyperfine failed"; }
    # The export is pretty-printed: one number per line inside each "times" list.
    awk -v r="$r" -v names="${ordered[*]}" 'BEGIN { split(names, name, " ") }
      /"times": \[/ { inside = 1; k++; next }
      inside && /\]/ { inside = 0; next }
      inside { gsub(/[ ,]/, ""); print r, name[k], $0 }' "$work/round$r.json" >>"$work/times.txt"
  done
else
  timing="a plain loop in bash (no hyperfine)"
  for ((r = 1; r <= rounds; r++)); do
    for k in "${order[@]}"; do
      eval "${prepares[$k]}"
      eval "${commands[$k]}" >/dev/null  # warm-up
      for ((i = 1; i <= runs; i++)); do
        eval "${prepares[$k]}"
        t0=$EPOCHREALTIME
        eval "${commands[$k]}" >/dev/null
        t1=$EPOCHREALTIME
        echo "$r ${names[$k]} $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')" \
          >>"$work/times.txt"
      done
    done
  done
fi
# The floors ran last in OUT and OVER: morvane unpacks there once more for
# the check.
rm -rf "$work/OUT"
"$binary" "$work/BENCH.TFL" "$work/OUT" -x >/dev/null 2>&1 </dev/null || die "the last extraction failed"
"$binary" "$work/BENCH.TFL" "$work/OVER" -x >/dev/null 2>&1 </dev/null ||
  die "the last extraction over old files failed"
diff -r "$work/src" "$work/OUT" >/dev/null || die "the extracted files differ after the timed runs"
diff -r "$work/src" "$work/OVER" >/dev/null || die "the files extracted over others differ after the timed runs"

# System calls: a run over all files against a run over one file; each
# extraction into a new directory of the same name length.
strace_counts() {  # out-file args...
  local out=$1
  shift
  strace -f -c -o "$out" "$binary" "$@" >/dev/null 2>&1 </dev/null
}
have_strace=0
if command -v strace >/dev/null &&
    strace_counts "$work/sc_create_n" "$work/BENCH.TFL" "$work/src" &&
    strace_counts "$work/sc_create_1" "$work/ONE.TFL" "$work/one" &&
    strace_counts "$work/sc_extract_n" "$work/BENCH.TFL" "$work/SCOUT" -x &&
    strace_counts "$work/sc_extract_1" "$work/ONE.TFL" "$work/SCONE" -x; then
  have_strace=1
fi

# Bytes that reach a terminal: the program on an 80x25 pty, its stdout a tty.
tty_bytes() {  # args...
  local cmd="stty rows 25 cols 80; exec $b"
  local a
  for a in "$@"; do cmd+=" $(q "$a")"; done
  script -qec "$cmd" /dev/null </dev/null | wc -c
}
tty_create=-
tty_extract=-
if command -v script >/dev/null; then
  tty_create=$(tty_bytes "$work/BENCH.TFL" "$work/src")
  tty_extract=$(tty_bytes "$work/BENCH.TFL" "$work/OUT" -x)
fi
pipe_create=$("$binary" "$work/BENCH.TFL" "$work/src" </dev/null | wc -c)
pipe_extract=$("$binary" "$work/BENCH.TFL" "$work/OUT" -x </dev/null | wc -c)

# --- The report.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
times_of() { awk -v n="$1" '$2 == n { print $3 }' "$work/times.txt"; }
# Run i of command a over run i of command b, within each round.
ratios() {
  awk -v a="$1" -v b="$2" '
    $2 == a { ta[$1, ++na[$1]] = $3 }
    $2 == b { tb[$1, ++nb[$1]] = $3 }
    END { for (r in na) for (i = 1; i <= na[r]; i++) if (tb[r, i] > 0) print ta[r, i] / tb[r, i] }
  ' "$work/times.txt"
}
declare -A label=(
  [create]="morvane (create)" [tar_c]="tar -cf" [cat]="cat files > one"
  [extract]="morvane -x (extract)" [tar_x]="tar -xf" [cp]="cp files dir/"
  [create_nosync]="morvane, no fsync (create)"
  [floor_c]="durable floor (create)" [floor_x]="extraction floor"
  [extract_over]="morvane -x over old files" [floor_xo]="floor over old files"
)
pairs=$(times_of create | wc -l)
echo "Command: $cmdline"
echo "Machine: $(uname -sr), $(nproc) CPUs, scratch on $(stat -f -c %T "$work"); timing: $timing"
echo "Data: $files files x $size bytes; $rounds rounds x $runs runs = $pairs pairs per ratio"
echo
printf '| %-36s | median ms | min ms |\n' command
printf '|%s|-----------|--------|\n' "$(printf -- '-%.0s' {1..38})"
for n in "${names[@]}"; do
  med=$(times_of "$n" | median)
  min=$(times_of "$n" | sort -g | head -1)
  printf '| %-36s | %9.2f | %6.2f |\n' "${label[$n]}" "$(awk -v t="$med" 'BEGIN { print t * 1000 }')" \
    "$(awk -v t="$min" 'BEGIN { print t * 1000 }')"
done
echo
printf '| %-36s | value | goal        |\n' "ratio, median of pairs"
printf '|%s|-------|-------------|\n' "$(printf -- '-%.0s' {1..38})"
pairs_shown=()
[[ " ${names[*]} " == *" floor_c "* ]] && pairs_shown+=("create floor_c 1.10")
pairs_shown+=("create tar_c -" "create cat -")
[[ " ${names[*]} " == *" floor_x "* ]] && pairs_shown+=("extract floor_x 1.10")
pairs_shown+=("extract tar_x 1.00" "extract cat -" "extract cp -")
[[ " ${names[*]} " == *" floor_xo "* ]] && pairs_shown+=("extract_over floor_xo 1.10")
[[ " ${names[*]} " == *" create_nosync "* ]] &&
  pairs_shown+=("create_nosync tar_c -" "create_nosync cat -")
for pair in "${pairs_shown[@]}"; do
  read -r a b goal <<<"$pair"
  v=$(ratios "$a" "$b" | median)
  verdict=$(awk -v v="$v" -v g="$goal" 'BEGIN { if (g == "-") print ""; else if (v <= g) print "ok"; else print "GAP" }')
  [ "$goal" = - ] && goal_text="" || goal_text="<= $goal $verdict"
  printf '| %-36s | %5.2f | %-11s |\n' "${label[$a]% (*} / ${label[$b]% (*}" "$v" "$goal_text"
done
echo

# strace -c lines: % time, seconds, usecs/call, calls, [errors,] syscall.
strace_calls() { awk '$1 ~ /^[0-9]/ && NF >= 5 && $NF != "total" { print $NF, $4 }' "$1"; }
if [ $have_strace -eq 1 ]; then
  echo "System calls per member (strace -c -f: a run over all files minus a run over one file):"
  echo
  for mode in create extract; do
    all=$(strace_calls "$work/sc_${mode}_n" | awk '{ s += $2 } END { print s }')
    per=$(awk -v d=$((files > 1 ? files - 1 : 1)) '
      FNR == NR { one[$1] = $2; seen[$1] = 1; next }
      { n[$1] = $2; seen[$1] = 1 }
      END {
        for (k in seen) { v = (n[k] - one[k]) / d; if (v > 0.005 || v < -0.005) printf "%s %.2f\n", k, v }
      }' <(strace_calls "$work/sc_${mode}_1") <(strace_calls "$work/sc_${mode}_n") | sort -k2,2gr -k1,1)
    total=$(awk '{ s += $2 } END { printf "%.2f", s }' <<<"$per")
    list=$(awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' <<<"$per")
    echo "- $mode: $all calls in all for $files files; per member: ${list:-none} (total $total)"
  done
  echo
fi
echo "Bytes written to a terminal (80x25 pty, stdout a tty) for $files members:" \
  "create $tty_create, extract $tty_extract; with stdout a pipe: create $pipe_create, extract $pipe_extract."
