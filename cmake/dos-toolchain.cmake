# Cross build for real-mode DOS: clang emits 16-bit code with 32-bit operand
# and address prefixes (-m16), for a 386 so that no later instruction (CMOVcc,
# BSWAP) slips in; ld.lld links a flat .COM image at offset 0x100.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

include(${CMAKE_CURRENT_LIST_DIR}/dos-tools.cmake)
if(NOT MORVANE_DOS_TOOLS_FOUND)
  message(FATAL_ERROR "MORVANE.COM needs clang, clang++, ld.lld and objcopy (apt-get install clang lld)")
endif()
set(CMAKE_C_COMPILER ${MORVANE_DOS_CLANG})
set(CMAKE_CXX_COMPILER ${MORVANE_DOS_CLANGXX})
set(CMAKE_ASM_COMPILER ${MORVANE_DOS_CLANG})

# Nothing can be linked before the start-up code and the linker script exist.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(MORVANE_DOS_ARCH "-m16 -march=i386")
set(CMAKE_C_FLAGS_INIT "${MORVANE_DOS_ARCH}")
set(CMAKE_ASM_FLAGS_INIT "${MORVANE_DOS_ARCH}")
set(CMAKE_CXX_FLAGS_INIT "${MORVANE_DOS_ARCH}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${MORVANE_DOS_ARCH} -fuse-ld=${MORVANE_DOS_LLD} -nostdlib -static")

set(MORVANE_DOS ON CACHE BOOL "Build MORVANE.COM for DOS" FORCE)
