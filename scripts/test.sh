#!/usr/bin/env bash
# Installs what is missing, builds MORVANE.COM for DOS, MORVANE.EXE for
# Windows and the Linux program with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test, after the format of the
# tracked C++ files.
#   MORVANE_WITHOUT_WINDOWS=1  leaves the Windows program and its tests out
#                              (scripts/ci_time.sh measures what they add)
set -euo pipefail
cd "$(dirname "$0")/.."

windows=yes
[ -z "${MORVANE_WITHOUT_WINDOWS:-}" ] || windows=no
packages=(cmake ninja-build g++ clang lld libgtest-dev libvterm-dev tmux strace lintian dosbox
  dosfstools mtools python3 bc clang-format clang-tidy)
# node and npm from Debian where there are none: a node of another origin
# (which brings its own npm) would conflict with Debian's npm.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
[ "$windows" = no ] || packages+=(wine64 g++-mingw-w64-x86-64 zip unzip groff-base)
need=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

# The format first: it takes seconds, the builds minutes.
bash scripts/check_format.sh

# DOSBox-X, for the conformance scenarios whose names DOSBox 0.74 cannot
# open: the wasm build in the npm package "emulators", kept under build/npm
# (where CMake's MORVANE_NPM_PREFIX looks), so that a second run needs no
# network. Without it the conformance test fails and says what is missing.
emulators_version=8.4.2
emulators=build/npm/node_modules/emulators/package.json
if [ "$(node -p "require('./$emulators').version" 2>/dev/null)" != "$emulators_version" ]; then
  npm install --prefix build/npm --no-audit --no-fund --loglevel=error \
    "emulators@$emulators_version" || echo "test.sh: npm could not install emulators" >&2
fi

# The DOS program first: the Linux tests run it in DOSBox beside the Linux
# build, and the package carries it.
cmake --preset dos
cmake --build --preset dos
# The Windows program next, with its own tests, its release zip and its
# benchmark's smoke run under Wine; the Linux tests run it beside the others.
if [ "$windows" = yes ]; then
  cmake --preset windows
  cmake --build --preset windows
  MORVANE_REQUIRE_WINDOWS=1 ctest --preset windows -j "$(nproc)"
  export MORVANE_REQUIRE_WINDOWS=1
fi
cmake --preset debug
cmake --build --preset debug
# In CI the conformance test must run DOS (and Windows), never skip for a
# missing piece.
MORVANE_REQUIRE_DOS=1 ctest --preset debug -j "$(nproc)"
# The core and the backends against the project's clang-tidy checks (the
# DOS and Windows backends with the commands of their builds above), then
# each fuzz harness for a bounded time; either fails the run on any finding.
bash scripts/tidy.sh
bash scripts/fuzz.sh
