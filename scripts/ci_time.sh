#!/usr/bin/env bash
# What the Windows program adds to CI's time: .ci/run on two fresh clones of
# one commit, one after the other on this machine, the first with the
# Windows program and its tests left out (MORVANE_WITHOUT_WINDOWS=1), the
# second as CI runs it; prints both times and the difference. Both runs find
# the packages installed; on a machine without them, installing wine64,
# g++-mingw-w64-x86-64, zip, unzip and groff-base comes on top.
#   bash scripts/ci_time.sh [COMMIT]    (default: HEAD)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
# A short path that other users may enter, as a CI checkout: some tests run
# as another user, and the usage screen shows the program's path in 80
# columns.
scratch=$(mktemp -d /tmp/ciXXXXXX)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT

# Seconds of .ci/run in a fresh clone; extra arguments are its environment.
run_ci() {
  local name=$1
  shift
  local dir=$scratch/$name
  git clone -q --no-hardlinks "$repo" "$dir"
  git -C "$dir" checkout -q "$commit"
  local start end
  start=$(date +%s%N)
  if ! (cd "$dir" && env "$@" bash .ci/run >"$scratch/$name.log" 2>&1); then
    tail -n 40 "$scratch/$name.log" >&2
    echo "ci_time: .ci/run failed in the clone $name" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

without=$(run_ci a MORVANE_WITHOUT_WINDOWS=1)
with=$(run_ci b)
awk -v commit="${commit:0:12}" -v cpus="$(nproc)" -v a="$without" -v b="$with" 'BEGIN {
  printf "ci_time: .ci/run on fresh clones of %s, %d CPUs: %.1f s without the Windows program, %.1f s with it; it adds %.1f s (%.0f %%)\n",
    commit, cpus, a / 1000, b / 1000, (b - a) / 1000, (a > 0 ? 100 * (b - a) / a : 0) }'
