#!/usr/bin/env bash
# Runs MORVANE.COM in DOSBox on a folder of yours, with your arguments, and
# shows what it did: its screen (the 80x25 text page, as text) and its exit
# code, which is also this script's.
#
#   bash scripts/dos.sh FOLDER [ARGUMENT...]
#   bash scripts/dos.sh ~/work stories texts           # STORIES.TFL from ~/work/texts
#   bash scripts/dos.sh ~/work stories.tfl out -x      # and back into ~/work/OUT
#   bash scripts/dos.sh --answer "Short stories" --answer Ann ~/work stories texts
#
# FOLDER is drive C: and the current directory; the arguments are the DOS
# command line. DOS reads the answers to the prompts from the keyboard: with
# a display ($DISPLAY or $WAYLAND_DISPLAY) DOSBox opens a window and you type
# them there; without one it runs headless, and the answers come from
# --answer. Given answers are typed in either case, each followed by Enter;
# a prompt that finds no answer left gets Ctrl-Break, which stops the run.
#
# Options:
#   --answer TEXT  the answer to the next prompt (one per prompt)
#   --build DIR    where MORVANE.COM and MVRUN.COM are (default: build/dos,
#                  built with the dos preset when they are missing there)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
die() {
  echo "dos.sh: $*" >&2
  exit 2
}

answers=()
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --answer) [ $# -ge 2 ] || die "--answer needs a text"; answers+=("$2"); shift 2 ;;
    --build) [ $# -ge 2 ] || die "--build needs a folder"; build=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || die "no folder given (see --help)"
[ -d "$1" ] || die "no folder $1"
folder=$(cd "$1" && pwd)
shift
case "$folder" in *'"'*) die "DOSBox cannot mount a folder whose path holds a double quote" ;; esac
tail=""
[ $# -eq 0 ] || tail=" $*"
[ ${#tail} -le 126 ] || die "the DOS command line holds at most 126 characters"

if [ -z "$build" ]; then
  build=$src/build/dos
  if [ ! -f "$build/MORVANE.COM" ] || [ ! -f "$build/MVRUN.COM" ]; then
    echo "dos.sh: building MORVANE.COM (the dos preset, in build/dos)" >&2
    mkdir -p "$src/build"
    (cd "$src" && cmake --preset dos && cmake --build --preset dos) >"$src/build/dos.log" 2>&1 ||
      die "the dos preset did not build (clang and lld installed?); see build/dos.log"
  fi
fi
for f in MORVANE.COM MVRUN.COM; do
  [ -f "$build/$f" ] || die "no $build/$f"
done
command -v dosbox >/dev/null || die "dosbox is not installed (apt-get install dosbox)"

# DOSBox 0.74 opens no file whose name holds a code above 127.
odd=$(cd "$folder" && LC_ALL=C find . -mindepth 1 -maxdepth 2 -name '*[^ -~]*' -print -quit)
[ -z "$odd" ] || echo "dos.sh: DOSBox opens no file such as ${odd#./}, whose name holds a code" \
  "above 127; such files pack and unpack with the Linux build" >&2

# The keys: each answer's characters in DOS's code page, then Enter.
keys=""
for answer in "${answers[@]}"; do
  bytes=$(printf '%s' "$answer" | iconv -f UTF-8 -t CP437 | od -An -v -tx1) ||
    die "the answer \"$answer\" has a character DOS's code page lacks"
  for b in $bytes; do keys+=" 00${b^^}"; done
  keys+=" 1C0D"
done
window=0
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || window=1
option=""
[ $window -eq 0 ] || [ ${#answers[@]} -gt 0 ] || option=keyboard

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$build/MORVANE.COM" "$build/MVRUN.COM" "$scratch/"
printf 'D:\\MORVANE.COM\r\nC:\\\r\n%s\r\n%s\r\n%s\r\n' "$tail" "$keys" "$option" >"$scratch/RUN.JOB"
{
  printf '[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=16\n'
  printf '[cpu]\ncore=normal\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
  printf '[autoexec]\nmount c "%s"\nmount d "%s"\nc:\nD:\\MVRUN.COM D:\\RUN.JOB\nexit\n' \
    "$folder" "$scratch"
} >"$scratch/DOSBOX.CNF"

if [ $window -eq 1 ]; then
  dosbox -conf "$scratch/DOSBOX.CNF" -exit >"$scratch/dosbox.log" 2>&1 || true
else
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
    dosbox -conf "$scratch/DOSBOX.CNF" -exit >"$scratch/dosbox.log" 2>&1 || true
fi
if [ ! -f "$scratch/RUN.RC" ]; then
  cat "$scratch/dosbox.log" >&2
  die "DOSBox ended before MORVANE.COM did"
fi

# The screen: each cell's character; control codes are drawn as their
# glyphs, escaped past iconv, which takes them for controls.
glyphs=(☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼)
unescape=""
for i in "${!glyphs[@]}"; do unescape+="s/\\x1b$(printf '%03d' $((i + 1)))/${glyphs[$i]}/g;"; done
unescape+="s/\\x1b127/⌂/g"
od -An -v -tu1 -w160 "$scratch/RUN.SCR" |
  LC_ALL=C awk '{
    row = ""
    for (i = 1; i <= NF; i += 2) {
      c = $i + 0
      if (c == 0) row = row " "
      else if (c < 32 || c == 127) row = row sprintf("\033%03d", c)
      else row = row sprintf("%c", c)
    }
    sub(/ +$/, "", row)
    print row
  }' | iconv -f CP437 -t UTF-8 | sed "$unescape" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
code=$(tr -d '\r\n' <"$scratch/RUN.RC")
echo
[ ! -f "$scratch/RUN.DRY" ] || echo "(a prompt found no answer left and got Ctrl-Break; give it with --answer)"
echo "Exit code: $code"
exit "$code"
