#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks it with lintian (Debian's
# package checker: no error and no warning), unpacks it into a scratch root
# (as a clean machine would get it) and runs the program from there: its
# version against the package's, the usage screen, the manual page, and a
# library packed and unpacked again. Without lintian the other checks run and
# the test ends as skipped (exit code 77); scripts/test.sh installs it.
# With the DOS program's path as second argument, the package must carry that
# program when it was built (and must, under MORVANE_REQUIRE_DOS, as in CI).
# Either way the manual names the DOS program's path exactly when the package
# holds it, and a package without it has no folder for it.
# Usage: tests/package_test.sh <build-dir> [<MORVANE.COM>]
set -euo pipefail

build=$(cd "${1:?usage: package_test.sh <build-dir> [<MORVANE.COM>]}" && pwd)
dos_program=${2:-}
program_version=$(sed -n 's/^#define MORVANE_VERSION "\(.*\)"$/\1/p' "$(dirname "$0")/../src/tool/version.h")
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
doc=./usr/share/doc/morvane
for path in ./usr/bin/morvane ./usr/share/man/man1/morvane.1.gz "$doc/copyright" "$doc/changelog.gz"; do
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

# The manual as read, one paragraph a line (or its source, without man).
manual=$root/usr/share/man/man1/morvane.1.gz
if command -v man >/dev/null; then
  text=$(MANWIDTH=1000 man -l "$manual" 2>/dev/null)
else
  text=$(gzip -dc "$manual")
  md=$(sed -n 's/^\.ds MD //p' <<<"$text")
  text=${text//'\*(MD'/$md}
fi
if grep -qx ./usr/share/morvane/MORVANE.COM <<<"$contents"; then
  grep -qF /usr/share/morvane/MORVANE.COM <<<"$text" || fail "the manual does not name /usr/share/morvane/MORVANE.COM"
else
  ! grep -q "^\./usr/share/morvane/" <<<"$contents" || fail "a folder for no DOS program:"$'\n'"$contents"
  ! grep -qE "share/morvane|/MORVANE\.COM" <<<"$text" || fail "the manual names a DOS program the package lacks"
fi

# The package's version is the program's, as a Debian version that sorts a
# pre-release (letters after the number) before its release: v1.00a3 is
# 1.00~a3, older than 1.00. The changelog's newest entry is that version.
version=$(dpkg-deb -f "$deb" Version)
shown=$("$bin" --version) || fail "--version: exit code $?"
[[ $shown =~ ^Morvane\ v([0-9.]+)([a-z].*)?$ ]] || fail "--version printed: $shown"
wanted=${BASH_REMATCH[1]}${BASH_REMATCH[2]:+~${BASH_REMATCH[2]}}
[ "$version" = "$wanted" ] || fail "package version $version, program version $shown"
if [ -n "${BASH_REMATCH[2]}" ]; then
  dpkg --compare-versions "$version" lt "${BASH_REMATCH[1]}" || fail "$version does not sort before ${BASH_REMATCH[1]}"
fi
gzip -dc "$root/usr/share/doc/morvane/changelog.gz" >"$scratch/changelog"
head -n 1 "$scratch/changelog" | grep -q "^morvane ($version) " ||
  fail "changelog does not begin with $version: $(head -n 1 "$scratch/changelog")"
head -n 1 "$root/usr/share/doc/morvane/copyright" |
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "copyright is not in the machine-readable format"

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
grep -qx -- "-- Morvane v$program_version" <<<"$out" || fail "no banner:"$'\n'"$out"
grep -qx "No command line parameters specified" <<<"$out" || fail "no message:"$'\n'"$out"
out=$("$bin" --help </dev/null 2>&1) || fail "--help: exit code $?"$'\n'"$out"
grep -q "^Usage:  .* <libfile> <dirname> \[-x|r\]$" <<<"$out" || fail "--help:"$'\n'"$out"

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

if ! command -v lintian >/dev/null; then
  echo "package_test: lintian is not installed (bash scripts/test.sh installs it); skipped"
  exit 77
fi
# Root is what CI and a fresh machine run as; lintian only advises against it.
lintian --fail-on error,warning "$deb" 2> >(grep -v "running with root privileges" >&2) ||
  fail "lintian found errors or warnings (above)"

echo "package_test: $(basename "$deb") passes lintian, unpacks and runs"
