#!/usr/bin/env bash
# Builds the program and runs its main job on the bundled sample texts: packs
# samples/texts into a library (reusing the header of samples/SAMPLES.TFL, so
# nothing is asked) and extracts it again into a new directory.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake ninja-build g++; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

cmake --preset release -DMORVANE_TESTS=OFF >/dev/null
cmake --build --preset release >/dev/null
bin=$PWD/build/release/morvane

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r samples/texts "$work/texts"
cp samples/SAMPLES.TFL "$work/SAMPLES.TFL"
cd "$work"

# Each run clears the screen it draws on; piping keeps both runs visible.
"$bin" SAMPLES.TFL texts </dev/null | cat
echo
"$bin" SAMPLES.TFL UNPACKED -x </dev/null | cat
echo
if diff -r texts UNPACKED >/dev/null; then
  echo "The unpacked files are byte-identical to samples/texts."
else
  echo "The unpacked files differ from samples/texts." >&2
  exit 1
fi
