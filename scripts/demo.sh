#!/usr/bin/env bash
# Builds the program and runs its main job on the bundled sample texts.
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
bin=build/release/morvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/texts/* "$work/" 2>/dev/null || true
"$bin" || true
