#!/usr/bin/env bash
# Windows programs under Debian's wine64, headless, Wine's own messages off.
#
#   wine.sh --make-prefix DIR      makes a scratch prefix in DIR (any old one
#                                  there goes first)
#   wine.sh --remove-prefix DIR    stops its server and removes it
#   wine.sh PROGRAM [ARGS...]      runs PROGRAM in the prefix $WINEPREFIX, or
#                                  in a scratch prefix of its own when that is
#                                  unset; its exit code is the program's
set -euo pipefail

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
  echo "wine64 is not installed (apt-get install wine64)" >&2
  exit 1
fi
server=$(dirname "$wine")/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

make_prefix() {
  rm -rf "$1"
  WINEPREFIX=$1 "$wine" wineboot --init >/dev/null 2>&1
  WINEPREFIX=$1 "$server" -w
  [ -d "$1/drive_c" ] || { echo "wineboot made no prefix in $1" >&2; exit 1; }
}

remove_prefix() {
  [ -d "$1" ] || return 0
  WINEPREFIX=$1 "$server" -k 2>/dev/null || true
  rm -rf "$1"
}

case "${1:-}" in
  --make-prefix) make_prefix "$2"; exit 0 ;;
  --remove-prefix) remove_prefix "$2"; exit 0 ;;
esac

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/morvane-wine.XXXXXX)
  export WINEPREFIX
  trap 'remove_prefix "$WINEPREFIX"' EXIT
  make_prefix "$WINEPREFIX"
fi
status=0
"$wine" "$@" || status=$?
exit "$status"
