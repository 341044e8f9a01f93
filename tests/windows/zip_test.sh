#!/usr/bin/env bash
# The Windows release as a user gets it: scripts/windows_zip.sh makes the zip
# from the programs built; it holds the five files, MORVANE.COM apart in
# DOS\, its programs are the ones built, its README starts with Windows and
# its manual names DOS\MORVANE.COM. Unpacked into a fresh Wine prefix,
# MORVANE --version typed in cmd in that folder runs MORVANE.EXE, not the
# DOS program; and MORVANE.EXE runs with nothing else: MORVANE LIB TEXTS
# packs the sample texts, MORVANE LIB.TFL OUT -x gives them back, and a
# folder of 30 files it cannot pack has every one named.
#   zip_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/morvane-zip.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

bash "$src/scripts/windows_zip.sh" --no-build "$scratch"
zip_file=$(ls "$scratch"/morvane-*-win64.zip)
version=$(sed -n 's/^#define MORVANE_VERSION "\(.*\)"$/\1/p' "$src/src/tool/version.h")
[ "$(basename "$zip_file")" = "morvane-$version-win64.zip" ] || { echo "zip named $zip_file"; exit 1; }
listed=$(unzip -Z1 "$zip_file" | LC_ALL=C sort | tr '\n' ' ')
want="morvane-$version/ morvane-$version/DOS/ morvane-$version/DOS/MORVANE.COM morvane-$version/LICENSE.TXT morvane-$version/MORVANE.EXE morvane-$version/MORVANE.TXT morvane-$version/README.TXT "
[ "$listed" = "$want" ] || { echo "the zip holds: $listed"; exit 1; }

cd "$scratch"
unzip -q "$zip_file"
dir=$scratch/morvane-$version
cmp "$dir/MORVANE.EXE" "$src/build/windows/MORVANE.EXE"
cmp "$dir/DOS/MORVANE.COM" "$src/build/dos/MORVANE.COM"
grep -q $'^# Morvane\r$' "$dir/README.TXT"
# The first part after the title's paragraph is the Windows part.
first_part=$(grep -m1 '^## ' "$dir/README.TXT" | tr -d '\r')
[ "$first_part" = "## The Windows program: MORVANE.EXE" ] || { echo "README.TXT begins with $first_part"; exit 1; }
grep -q 'SYNOPSIS' "$dir/MORVANE.TXT"
grep -q 'THE WINDOWS PROGRAM' "$dir/MORVANE.TXT"
grep -q 'DOS\\MORVANE.COM' "$dir/MORVANE.TXT"
if grep -q '/usr/share' "$dir/MORVANE.TXT"; then echo "the manual names a Linux path"; exit 1; fi
if grep -q $'\b' "$dir/MORVANE.TXT"; then echo "the manual holds overstrikes"; exit 1; fi

# A prefix of its own, as a new user's: cmd in the unpacked folder finds
# MORVANE.EXE for MORVANE.
fresh=$scratch/prefix
bash "$src/tests/windows/wine.sh" --make-prefix "$fresh"
typed=$(cd "$dir" && WINEPREFIX=$fresh bash "$src/tests/windows/wine.sh" cmd /c 'MORVANE --version' | tr -d '\r')
WINEPREFIX=$fresh bash "$src/tests/windows/wine.sh" --remove-prefix "$fresh"
[ "$typed" = "Morvane v$version" ] || { echo "MORVANE --version in cmd: $typed"; exit 1; }

cd "$dir"
cp -r "$src/samples/texts" TEXTS
wine() { bash "$src/tests/windows/wine.sh" "$dir/MORVANE.EXE" "$@"; }
[ "$(wine --version | tr -d '\r')" = "Morvane v$version" ]
printf 'Sample texts\r\nMorvane\r\n' | wine LIB TEXTS >create.txt
grep -q 'ed \[4 files\]' create.txt || { cat create.txt; exit 1; }
wine LIB.TFL OUT -x >extract.txt
grep -q '4 files extracted successfully' extract.txt || { cat extract.txt; exit 1; }
for f in TEXTS/*; do cmp "$f" "OUT/$(basename "$f")"; done
# Redirected, no row is lost to the console's height: every file that
# cannot be packed is named, none only counted.
mkdir MANY
for i in $(seq 10 39); do printf 'x' >"MANY/longname_$i.txt"; done
status=0
wine MANY.TFL MANY >many.txt || status=$?
[ "$status" = 255 ] || { cat many.txt; exit 1; }
[ "$(grep -c '^Not a DOS 8.3 file name: ' many.txt)" = 30 ] || { cat many.txt; exit 1; }
if grep -q 'Other files' many.txt; then cat many.txt; exit 1; fi
# An option is never a library's name: the usage screen names it, exit 255,
# nothing made.
code=0
wine --version TEXTS >option.txt || code=$?
[ "$code" = 255 ] || { echo "--version TEXTS: exit $code"; cat option.txt; exit 1; }
grep -q 'Invalid option: --version' option.txt || { cat option.txt; exit 1; }
if ls | grep -qi '^--'; then echo "--version TEXTS made a file"; exit 1; fi
echo "zip_test: $(basename "$zip_file") holds the five files, MORVANE in cmd is MORVANE.EXE, and it packs and unpacks the samples"
