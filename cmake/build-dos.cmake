# A Linux build's dos_program target: MORVANE.COM and its helpers built in
# MORVANE_DOS_BUILD, which is first configured by the dos preset when it has
# no configuration yet. Run with cmake -P, given MORVANE_SOURCE_DIR and
# MORVANE_DOS_BUILD.
if(NOT EXISTS "${MORVANE_DOS_BUILD}/CMakeCache.txt")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${MORVANE_SOURCE_DIR}" -B "${MORVANE_DOS_BUILD}" --preset dos
    WORKING_DIRECTORY "${MORVANE_SOURCE_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the dos preset could not be configured in ${MORVANE_DOS_BUILD}")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${MORVANE_DOS_BUILD}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MORVANE.COM did not build in ${MORVANE_DOS_BUILD}")
endif()
