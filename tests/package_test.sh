#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a scratch root
# (as a clean machine would get it) and runs the program from there: the usage
# screen, the manual page, and a library packed and unpacked again.
# With the DOS program's path as second argument, the package must carry that
# program when it was built (and must, under MORVANE_REQUIRE_DOS, as in CI).
# Usage: tests/package_test.sh <build-dir> [<MORVANE.COM>]
set -euo pipefail

build=$(cd "${1:?usage: package_test.sh <build-dir> [<MORVANE.COM>]}" && pwd)
dos_program=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package, built into the scratch folder so the build tree stays clean.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = morvane ] || fail "package name"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "Depends lacks libc6: $(dpkg-deb -f "$deb" Depends)"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/morvane ./usr/share/man/man1/morvane.1.gz; do
  grep -qx "$path" <<<"$contents" || fail "$path missing from the package:"$'\n'"$contents"
done

root=$scratch/root
dpkg -x "$deb" "$root"

# The DOS program, byte for byte the one the dos preset built.
if [ -n "$dos_program" ]; then
  if [ -f "$dos_program" ]; then
    grep -qx ./usr/share/morvane/MORVANE.COM <<<"$contents" ||
      fail "/usr/share/morvane/MORVANE.COM missing from the package"
    cmp -s "$dos_program" "$root/usr/share/morvane/MORVANE.COM" ||
      fail "the packaged MORVANE.COM is not $dos_program"
    [ ! -x "$root/usr/share/morvane/MORVANE.COM" ] || fail "MORVANE.COM is installed executable"
  elif [ -n "${MORVANE_REQUIRE_DOS:-}" ]; then
    fail "no $dos_program to package: cmake --preset dos && cmake --build --preset dos"
  fi
fi
bin=$root/usr/bin/morvane
[ -x "$bin" ] || fail "no executable at /usr/bin/morvane"

# The manual page renders without a warning.
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/morvane.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  MANWIDTH=80 man -l "$root/usr/share/man/man1/morvane.1.gz" 2>/dev/null | grep -q "^SYNOPSIS" ||
    fail "man page does not render"
fi

# No argument: the banner, the message and the usage screen, exit code 255.
set +e
out=$("$bin" </dev/null 2>&1)
rc=$?
set -e
[ $rc -eq 255 ] || fail "no argument: exit code $rc, expected 255"$'\n'"$out"
grep -qx -- "-- Morvane v1.00a26r4" <<<"$out" || fail "no banner:"$'\n'"$out"
grep -qx "No command line parameters specified" <<<"$out" || fail "no message:"$'\n'"$out"

# The main job from the installed program: pack the sample texts (answering the
# prompts on standard input), unpack them elsewhere, compare.
samples=$(cd "$(dirname "$0")/../samples/texts" && pwd)
job=$scratch/job
mkdir -p "$job"
cp "$samples"/* "$job/" 2>/dev/null || fail "no sample texts in $samples"
cd "$scratch"
out=$(printf 'Package test\nmorvane\n' | "$bin" PKG.TFL job 2>&1) ||
  fail "creation: exit code $?"$'\n'"$out"
grep -q "successfully created \[$(ls "$job" | wc -l) files\]" <<<"$out" || fail "creation:"$'\n'"$out"
out=$("$bin" PKG.TFL unpacked -x </dev/null 2>&1) || fail "extraction: exit code $?"$'\n'"$out"
diff -r "$job" "$scratch/UNPACKED" >/dev/null || fail "unpacked files differ from the samples"

echo "package_test: $(basename "$deb") builds, unpacks and runs"
