#!/usr/bin/env bash
# Installs what is missing, builds MORVANE.COM for DOS and the Linux program
# with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake ninja-build g++ clang lld libgtest-dev libvterm-dev tmux strace lintian dosbox \
  dosfstools mtools; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

# The DOS program first: the Linux tests run it in DOSBox beside the Linux
# build, and the package carries it.
cmake --preset dos
cmake --build --preset dos
cmake --preset debug
cmake --build --preset debug
# In CI the DOS conformance test must run, never skip for a missing piece.
MORVANE_REQUIRE_DOS=1 ctest --preset debug -j "$(nproc)"
# The core against the project's clang-tidy checks, then each fuzz harness
# for a bounded time; either fails the run on any finding.
bash scripts/tidy.sh
bash scripts/fuzz.sh
