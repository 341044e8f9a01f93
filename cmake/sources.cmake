# The sources of each piece of the tree, by name, as absolute paths: the
# main build, its dos and windows presets and the fuzz build make their
# targets from these lists, so that what is built never depends on which
# files happen to lie in a folder.
get_filename_component(MORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The core: the program's own logic, freestanding C++.
set(MORVANE_CORE_SOURCES
  src/platform/platform.cpp
  src/util/paths.cpp
  src/util/strings.cpp
  src/util/switches.cpp
  src/console/line_editor.cpp
  src/console/video_console.cpp
  src/tool/create.cpp
  src/tool/driver.cpp
  src/tool/extract.cpp
  src/tool/folders.cpp
  src/tool/io_guard.cpp
  src/tool/library_format.cpp
  src/tool/list.cpp
  src/tool/member_names.cpp
  src/tool/program.cpp
  src/tool/progress.cpp)

# The PC's own, as the backends that run on a host model it.
set(MORVANE_PC_SOURCES
  src/platform/pc/cp437.cpp
  src/platform/pc/hosted_screen.cpp
  src/platform/pc/key_stream.cpp
  src/platform/pc/video_buffer.cpp)

# The host view (src/platform/hostview/host_view.h names its parts).
set(MORVANE_HOSTVIEW_SOURCES
  src/platform/hostview/dos_names.cpp
  src/platform/hostview/entries.cpp
  src/platform/hostview/held_files.cpp
  src/platform/hostview/host_view.cpp
  src/platform/hostview/links.cpp
  src/platform/hostview/listings.cpp
  src/platform/hostview/open_files.cpp
  src/platform/hostview/resolve.cpp
  src/platform/hostview/search.cpp)

# The Linux backend, without its main.
set(MORVANE_POSIX_SOURCES
  src/platform/posix/keyboard.cpp
  src/platform/posix/posix_platform.cpp
  src/platform/posix/terminal_video.cpp)

# The tests' doubles of the platform; they know nothing of the tool.
set(MORVANE_DOUBLES_SOURCES
  tests/doubles/fake_platform.cpp
  tests/doubles/faulty_platform.cpp
  tests/doubles/in_process.cpp)

# The tests' helpers for files and folders on the host.
set(MORVANE_TEST_FILES_SOURCES
  tests/support/host_files.cpp
  tests/support/scratch.cpp)

# The whole program run in a test's process on the doubles, and the checked
# runs that the corrupt-library tests and the fuzz harnesses share.
set(MORVANE_IN_PROCESS_SOURCES
  tests/support/checked_run.cpp
  tests/support/run_morvane.cpp)

foreach(list CORE PC HOSTVIEW POSIX DOUBLES TEST_FILES IN_PROCESS)
  list(TRANSFORM MORVANE_${list}_SOURCES PREPEND ${MORVANE_ROOT}/)
endforeach()
