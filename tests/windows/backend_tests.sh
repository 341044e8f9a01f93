#!/usr/bin/env bash
# Runs the Windows backend's tests (windows_tests.exe) under Wine, with a
# folder of host links to folders that the tests find as reparse points:
# Wine shows a link to a folder as one, and cannot make one itself.
#   backend_tests.sh WINDOWS_TESTS_EXE [GTEST ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
links=$(mktemp -d /tmp/morvane-links.XXXXXX)
trap 'rm -rf "$links"' EXIT
mkdir "$links/TARGET"
printf kept >"$links/TARGET/KEEP.TXT"
ln -s TARGET "$links/DIRLINK"
ln -s TARGET "$links/DIRLINK2"
ln -s TARGET "$links/DIRLINK3"
# Wine shows the host's root as Z:.
export MORVANE_LINKS="Z:${links//\//\\}"
bash "$here/wine.sh" "$@"
