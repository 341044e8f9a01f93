#!/usr/bin/env bash
# The Windows release as a user gets it: scripts/windows_zip.sh makes the zip
# from the programs built; it holds the five files, its programs are the
# ones built, and MORVANE.EXE unpacked from it runs under Wine with nothing
# else: MORVANE LIB TEXTS packs the sample texts, MORVANE LIB.TFL OUT -x
# gives them back.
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
want="morvane-$version/ morvane-$version/LICENSE.TXT morvane-$version/MORVANE.COM morvane-$version/MORVANE.EXE morvane-$version/MORVANE.TXT morvane-$version/README.TXT "
[ "$listed" = "$want" ] || { echo "the zip holds: $listed"; exit 1; }

cd "$scratch"
unzip -q "$zip_file"
dir=$scratch/morvane-$version
cmp "$dir/MORVANE.EXE" "$src/build/windows/MORVANE.EXE"
cmp "$dir/MORVANE.COM" "$src/build/dos/MORVANE.COM"
grep -q $'^# Morvane\r$' "$dir/README.TXT"
grep -q 'SYNOPSIS' "$dir/MORVANE.TXT"
if grep -q $'\b' "$dir/MORVANE.TXT"; then echo "the manual holds overstrikes"; exit 1; fi

cd "$dir"
cp -r "$src/samples/texts" TEXTS
wine() { bash "$src/tests/windows/wine.sh" "$dir/MORVANE.EXE" "$@"; }
[ "$(wine --version | tr -d '\r')" = "Morvane v$version" ]
printf 'Sample texts\r\nMorvane\r\n' | wine LIB TEXTS >create.txt
grep -q 'ed \[4 files\]' create.txt || { cat create.txt; exit 1; }
wine LIB.TFL OUT -x >extract.txt
grep -q '4 files extracted successfully' extract.txt || { cat extract.txt; exit 1; }
for f in TEXTS/*; do cmp "$f" "OUT/$(basename "$f")"; done
# An option is never a library's name: the usage screen names it, exit 255,
# nothing made.
code=0
wine --version TEXTS >option.txt || code=$?
[ "$code" = 255 ] || { echo "--version TEXTS: exit $code"; cat option.txt; exit 1; }
grep -q 'Invalid option: --version' option.txt || { cat option.txt; exit 1; }
if ls | grep -qi '^--'; then echo "--version TEXTS made a file"; exit 1; fi
echo "zip_test: $(basename "$zip_file") holds the five files and its MORVANE.EXE packs and unpacks the samples"
