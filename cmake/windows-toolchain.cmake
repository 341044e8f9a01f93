# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# MORVANE.EXE links no C runtime (see src/platform/windows/CMakeLists.txt);
# the backend's tests and the conformance helper use mingw's own, linked
# statically, so that no program needs a DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVANE_MINGW x86_64-w64-mingw32)
# The POSIX thread model, whose C++ library has std::mutex, as GoogleTest
# needs; MORVANE.EXE uses none of it.
find_program(MORVANE_WINDOWS_CC NAMES ${MORVANE_MINGW}-gcc-posix REQUIRED)
find_program(MORVANE_WINDOWS_CXX NAMES ${MORVANE_MINGW}-g++-posix REQUIRED)
find_program(MORVANE_WINDOWS_RC NAMES ${MORVANE_MINGW}-windres)
set(CMAKE_C_COMPILER ${MORVANE_WINDOWS_CC})
set(CMAKE_CXX_COMPILER ${MORVANE_WINDOWS_CXX})
if(MORVANE_WINDOWS_RC)
  set(CMAKE_RC_COMPILER ${MORVANE_WINDOWS_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MORVANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(MORVANE_WINDOWS ON CACHE BOOL "Build MORVANE.EXE for Windows" FORCE)
