# The programs that build MORVANE.COM, under the names Debian gives them. The
# dos preset needs every one; a Linux build that finds every one builds
# MORVANE.COM as well, so that its install and its package carry it.
find_program(MORVANE_DOS_CLANG NAMES clang clang-16 clang-15 clang-14)
find_program(MORVANE_DOS_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
find_program(MORVANE_DOS_LLD NAMES ld.lld ld.lld-16 ld.lld-15 ld.lld-14)
find_program(MORVANE_OBJCOPY NAMES objcopy llvm-objcopy llvm-objcopy-14)
set(MORVANE_DOS_TOOLS_FOUND ON)
foreach(tool MORVANE_DOS_CLANG MORVANE_DOS_CLANGXX MORVANE_DOS_LLD MORVANE_OBJCOPY)
  if(NOT ${tool})
    set(MORVANE_DOS_TOOLS_FOUND OFF)
  endif()
endforeach()
