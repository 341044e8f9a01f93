#!/usr/bin/env bash
# MORVANE.EXE in a console window larger and smaller than 80x25, keys typed
# at the console (Wine's console on a tmux pane): in a larger window the
# page is drawn at its top left, as the Linux build draws it on a large
# terminal; in a smaller one the rows come one after another, each once, as
# on a small terminal. What the window shows is read back from the pane.
#   console_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
version=$(sed -n 's/^#define MORVANE_VERSION "\(.*\)"$/\1/p' "$src/src/tool/version.h")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
scratch=$(mktemp -d /tmp/morvane-console.XXXXXX)
server=morvane-console-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

fail() {
  echo "console_test: $1"
  echo "--- the window:"
  tmux -L "$server" capture-pane -p -t "$pane" || true
  exit 1
}

# Runs a creation in a window of COLS x ROWS, typing the header; leaves the
# window's text in $scratch/COLSxROWS.txt.
run_in() {
  local cols=$1 rows=$2 dir=$scratch/${1}x$2
  mkdir -p "$dir"
  cp -r "$src/samples/texts" "$dir/TEXTS"
  pane=${cols}x$rows
  tmux -L "$server" new-session -d -s "$pane" -x "$cols" -y "$rows" \
    "cd '$dir' && '$wine' '$build/MORVANE.EXE' LIB TEXTS; echo \"exit \$?\" >'$dir/rc'; sleep 600"
  local i
  for i in $(seq 600); do
    tmux -L "$server" capture-pane -p -t "$pane" | grep -q 'description: *$' && break
    sleep 0.1
  done
  tmux -L "$server" send-keys -t "$pane" 'Short storiex' BSpace 's' Enter
  for i in $(seq 600); do
    tmux -L "$server" capture-pane -p -t "$pane" | grep -q 'author: *$' && break
    sleep 0.1
  done
  tmux -L "$server" send-keys -t "$pane" 'Ann' Enter
  for i in $(seq 600); do
    [ -s "$dir/rc" ] && break
    sleep 0.1
  done
  [ "$(cat "$dir/rc" 2>/dev/null)" = "exit 0" ] || fail "the run in $pane did not end with exit code 0"
  tmux -L "$server" capture-pane -p -t "$pane" >"$scratch/$pane.txt"
  # The same with each row the window wrapped (as wide as the window) joined
  # to the next again, and each row the page wrapped (80 wide) too.
  LC_ALL=C.UTF-8 bash -c 'out=""
    while IFS= read -r line; do
      out+=$line
      if [ "${#line}" -lt "$1" ] && [ $((${#out} % 80)) -ne 0 -o -z "$out" ]; then
        printf "%s\n" "$out"
        out=""
      fi
    done <"$2"
    [ -z "$out" ] || printf "%s\n" "$out"' _ "$cols" "$scratch/$pane.txt" >"$scratch/$pane.joined"
}

rule80=$(printf '─%.0s' $(seq 80))
rule60=$(printf '─%.0s' $(seq 60))
rule20=$(printf '─%.0s' $(seq 20))

# Larger: the page at the top left, rows as the page has them.
run_in 100 30
pane=100x30
mapfile -t shown <"$scratch/$pane.txt"
[ "${shown[0]}" = "-- Morvane v$version" ] || fail "row 1 of the page is not the banner"
[ "${shown[2]}" = "$rule80" ] || fail "row 3 is not the 80-column rule"
[ "${shown[6]%% }" = "Enter library description: Short stories" ] || fail "the prompt's row"
grep -q '^Library "Z:.*LIB.TFL" successfully creat' "$scratch/$pane.txt" || fail "no closing line"
# Nothing beyond the page's 80 columns: a longer row wraps there.
for row in "${shown[@]}"; do
  [ "$(LC_ALL=C.UTF-8 bash -c 'printf %s "${#1}"' _ "$row")" -le 80 ] || fail "a row wider than the page"
done

# Smaller: the rows one after another, the 80-column rule wrapped by the
# window, the typed text and the closing line once each.
run_in 60 20
pane=60x20
text=$(cat "$scratch/$pane.txt")
[ "$(grep -c "Morvane v$version" <<<"$text")" = 1 ] || fail "the banner not shown once"
grep -qx "$rule60" <<<"$text" && grep -qx "$rule20" <<<"$text" || fail "the rule not wrapped at 60"
[ "$(grep -c '^Enter library description: Short stories *$' <<<"$text")" = 1 ] || fail "the prompt's row"
[ "$(grep -c '^ *Enter library author: Ann *$' <<<"$text")" = 1 ] || fail "the author's row"
[ "$(grep -c 'LIB.TFL" successfully created \[4 files\]$' "$scratch/$pane.joined")" = 1 ] ||
  fail "the closing line not shown once"
cmp -s "$scratch/100x30/LIB.TFL" "$scratch/60x20/LIB.TFL" || fail "the two libraries differ"
echo "console_test: the page drawn in 100x30, the rows one after another in 60x20"
