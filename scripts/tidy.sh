#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the core sources (as
# cmake/sources.cmake lists them, through scripts/core_sources.sh) and the
# hosted backends' (the PC's pieces, the host view, Linux), using the
# compile commands of a configured build (default build/debug, which
# scripts/test.sh configures); then over the DOS backend and the project's
# DOS tools with the compile commands of build/dos, and over the Windows
# backend with those of build/windows. A source built more than one way
# (MORVANE.COM and its measuring builds; MORVANE.EXE and the Windows tests)
# is checked once for each. Any finding fails the script.
#   TIDY_BUILD               the host build folder holding compile_commands.json
#   MORVANE_WITHOUT_WINDOWS=1  leaves the Windows backend out
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDY_BUILD:-build/debug}
if ! command -v clang-tidy >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-tidy
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure that build first" >&2
  exit 1
fi
cross=(dos)
[ -n "${MORVANE_WITHOUT_WINDOWS:-}" ] || cross+=(windows)
# Configuring writes a cross build's compile commands; nothing is built.
for preset in "${cross[@]}"; do
  [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cross builds' commands, as clang-tidy takes them: the sources of the
# backend only (the core is checked once, with the host build's commands),
# and for mingw's g++ the same command for clang++ aimed at mingw-w64, with
# g++'s own headers of the C++ library and of Windows, clang's built-in
# ones, and no flag that only GCC knows. Each build's list goes to its own
# folder; the sources to check, to a list beside it.
python3 - "$work" "${cross[@]}" <<'EOF'
import functools, json, os, re, shlex, subprocess, sys

work, presets = sys.argv[1], sys.argv[2:]
root = os.path.realpath(os.getcwd())
folders = {
    "dos": ("src/platform/dos/", "tools/dos/"),
    "windows": ("src/platform/windows/",),
}
gcc_only = {"-fno-tree-loop-distribute-patterns"}


@functools.cache
def search_list(compiler):
    # The folders g++ itself searches for <...>, less its own built-in
    # headers (include, include-fixed of lib/gcc), which clang has its own of.
    out = subprocess.run([compiler, "-xc++", "-E", "-v", os.devnull],
                         capture_output=True, text=True, check=True).stderr
    block = out.split("#include <...> search starts here:")[1].split("End of search list.")[0]
    dirs = [os.path.normpath(d.strip()) for d in block.splitlines() if d.strip()]
    return [d for d in dirs if not re.search(r"/lib/gcc/[^/]+/[^/]+/include(-fixed)?$", d)]


for preset in presets:
    entries = json.load(open(f"build/{preset}/compile_commands.json"))
    kept, seen, files = [], set(), []
    for e in entries:
        rel = os.path.relpath(os.path.realpath(e["file"]), root)
        if not rel.startswith(folders[preset]) or not rel.endswith(".cpp"):
            continue
        if rel.endswith("_test.cpp"):
            continue
        args = e.get("arguments") or shlex.split(e["command"])
        if preset == "windows":
            target = re.sub(r"-g\+\+(-posix|-win32)?$", "", os.path.basename(args[0]))
            args = (["clang++", f"--target={target}", "-nostdlibinc"] +
                    [a for a in args[1:] if a not in gcc_only] +
                    [x for d in search_list(args[0]) for x in ("-isystem", d)])
        # The same command for another program (the object aside) is one check.
        key = (rel, tuple(a for i, a in enumerate(args)
                          if a != "-o" and (i == 0 or args[i - 1] != "-o")))
        if key in seen:
            continue
        seen.add(key)
        kept.append({"directory": e["directory"], "file": e["file"], "arguments": args})
        if rel not in files:
            files.append(rel)
    os.makedirs(f"{work}/{preset}")
    json.dump(kept, open(f"{work}/{preset}/compile_commands.json", "w"), indent=1)
    open(f"{work}/{preset}.sources", "w").write("".join(f + "\n" for f in files))
EOF

# The core, and the backends that build (and so have compile commands) in
# the host build: the PC's own pieces, the host view and the Linux backend,
# as cmake/sources.cmake lists them.
mapfile -t sources < <(
  bash scripts/core_sources.sh
  awk '
    /^set\(MORVANE_(PC|HOSTVIEW|POSIX)_SOURCES/ { listing = 1; next }
    listing {
      done = sub(/\).*/, "")
      for (i = 1; i <= NF; ++i) print $i
      if (done) listing = 0
    }' cmake/sources.cmake
)
log=$work/log
tidy() {  # tidy BUILD_FOLDER: the sources on standard input
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$1" --quiet \
    --extra-arg=-Wno-unknown-warning-option >>"$log" 2>&1
}
printf '%s\n' "${sources[@]}" | tidy "$build" || status=$?
count=${#sources[@]}
checked="${#sources[@]} with $build's commands"
for preset in "${cross[@]}"; do
  tidy "$work/$preset" <"$work/$preset.sources" || status=$?
  n=$(wc -l <"$work/$preset.sources")
  count=$((count + n))
  checked+=", $n with build/$preset's"
done
if [ "${status:-0}" -ne 0 ] || grep -qE '(warning|error):' "$log"; then
  grep -E '(warning|error):' -A3 "$log" | head -n 200
  echo "clang-tidy: findings in the core and backend sources (above)"
  exit 1
fi
echo "clang-tidy: $count core and backend sources ($checked), no finding"
