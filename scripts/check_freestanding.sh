#!/usr/bin/env bash
# Proves that the core stands on its own: its objects, linked together, need
# no symbol from outside but the few the compiler itself may call, and its
# sources (cmake/sources.cmake, through scripts/core_sources.sh) and the
# headers they reach include no header but <stdint.h>, <stddef.h> and the
# core's own; and that its file calls are io_guard's alone.
#
# Usage: check_freestanding.sh NM SOURCE_DIR OBJECT_LIST_FILE
set -euo pipefail

nm_tool=$1
src=$2
object_list=$3

fail=0

# --- Symbols ---------------------------------------------------------------
# GCC's freestanding contract: generated code may call memcpy, memmove, memset
# and memcmp. Beyond those, only the compiler's runtime helpers (libgcc's
# arithmetic routines such as __udivdi3) and the stack protector, which some
# toolchains turn on by default.
allowed='^(memcpy|memmove|memset|memcmp|__stack_chk_fail|__stack_chk_guard|_GLOBAL_OFFSET_TABLE_|__[a-z]+(qi|hi|si|di|ti|sf|df|xf|tf)[0-9])$'

mapfile -t objects < <(grep -v '^[[:space:]]*$' "$object_list")
if [ ${#objects[@]} -eq 0 ]; then
  echo "no objects listed in $object_list"
  exit 1
fi
for o in "${objects[@]}"; do
  if [ ! -f "$o" ]; then
    echo "missing object $o (build the target morvane_core_freestanding first)"
    exit 1
  fi
done

defined=$(mktemp)
needed=$(mktemp)
trap 'rm -f "$defined" "$needed"' EXIT
# POSIX format: name, type, value, size. U, w and v are references.
"$nm_tool" -P "${objects[@]}" 2>/dev/null |
  awk 'NF >= 2 && $2 !~ /^[Uwv]$/ && $1 !~ /:$/ { print $1 }' | sort -u >"$defined"
"$nm_tool" -P "${objects[@]}" 2>/dev/null |
  awk 'NF >= 2 && $2 ~ /^[Uwv]$/ { print $1 }' | sort -u >"$needed"

outside=$(comm -23 "$needed" "$defined" | grep -Ev "$allowed" || true)
if [ -n "$outside" ]; then
  echo "the core needs symbols from outside itself:"
  if command -v c++filt >/dev/null; then
    echo "$outside" | c++filt | sed 's/^/  /'
  else
    echo "$outside" | sed 's/^/  /'
  fi
  fail=1
fi

# --- Includes --------------------------------------------------------------
# The core's sources as cmake/sources.cmake lists them, and every header they
# reach.
mapfile -t queue < <(bash "$src/scripts/core_sources.sh" "$src" | sed "s|^|$src/|")
declare -A seen
sources=()
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${seen[$f]:-}" ] || continue
  seen[$f]=1
  sources+=("$f")
  while IFS= read -r line; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//; s/[[:space:]]*(\/\/.*|\/\*.*)?$//' <<<"${line#*:}")
    case "$inc" in
      '<stdint.h>' | '<stddef.h>') ;;
      \"util/*.h\" | \"console/*.h\" | \"tool/*.h\" | '"platform/platform.h"')
        name=${inc//\"/}
        if [[ "$name" == */*/* ]] || [ ! -f "$src/src/$name" ]; then
          echo "${f#"$src"/}:${line%%:*}: not a core header: $inc"
          fail=1
        else
          queue+=("$src/src/$name")
        fi
        ;;
      *)
        echo "${f#"$src"/}:${line%%:*}: the core may not include $inc"
        fail=1
        ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$f" || true)
done

# --- One way to a file ------------------------------------------------------
# Every file and folder call of the core is one of io_guard's operations,
# which record and report a failure one way; and src/util/ reaches neither
# the tool nor the console.
file_calls='Sys\(\)\.(Open|OpenListed|Create|CreateNew|CreateFresh|Read|Write|Seek|Commit|Close|Delete|Replace|ReplaceUnsynced|GetCurrentDir|ChangeDir|MakeDir|RemoveDir|GetAttributes|FindFirst|FindNext|FullPath|SameFile)\('
for f in "${sources[@]}"; do
  rel=${f#"$src"/}
  case "$rel" in
    src/tool/io_guard.h | src/tool/io_guard.cpp) ;;
    *)
      if hits=$(grep -nE "$file_calls" "$f"); then
        echo "$hits" | sed "s|^|$rel:|; s|\$| (a file call outside io_guard)|"
        fail=1
      fi
      ;;
  esac
  if [[ "$rel" == src/util/* ]] && hits=$(grep -nE '#[[:space:]]*include[[:space:]]*"(tool|console)/' "$f"); then
    echo "$hits" | sed "s|^|$rel:|; s|\$| (util/ calls up)|"
    fail=1
  fi
done

if [ "$fail" -ne 0 ]; then
  exit 1
fi
echo "core is freestanding: ${#objects[@]} objects, ${#sources[@]} sources checked"
