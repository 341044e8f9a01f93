#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in their own build folder, makes
# the seed corpus, and runs each harness for a bounded time. Any finding
# fails the script; its input is kept under build/fuzz/findings/ and belongs
# in the corrupt-library tests as a regression case.
#   FUZZ_SECONDS  time per harness (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
build=build/fuzz

# libFuzzer ships in the compiler runtime package of the installed clang.
major=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)
need=()
[ -n "$major" ] || need+=(clang)
rt=libclang-rt-${major:-14}-dev
dpkg-query -W -f='${Status}' "$rt" 2>/dev/null | grep -q "install ok installed" || need+=("$rt")
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

rm -rf "$build/seeds"
"$build/make_corpus" "$build/seeds"
mkdir -p "$build/findings"
figures="$build/figures.txt"
: >"$figures"

scratch=$(mktemp -d /dev/shm/morvane-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export MORVANE_FUZZ_SCRATCH="$scratch"

status=0
for harness in extract roundtrip; do
  corpus="$build/corpus-$harness"
  log="$build/$harness.log"
  mkdir -p "$corpus"
  set +e
  "$build/${harness}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=66000 -print_final_stats=1 -artifact_prefix="$build/findings/$harness-" \
    "$corpus" "$build/seeds" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "fuzz $harness: FINDING (exit $rc) after ${runs:-?} executions; log: $log"
    grep -E "broken promise|ERROR: |runtime error|SUMMARY" "$log" | head -n 20 || true
  else
    echo "fuzz $harness: ${runs:-0} executions in ${seconds} s, no finding" | tee -a "$figures"
  fi
done
if [ "$status" -ne 0 ]; then
  echo "inputs that broke a promise:"
  ls -1 "$build"/findings/
fi
exit "$status"
