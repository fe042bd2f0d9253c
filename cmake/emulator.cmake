# The words that start a program built here, for the tests that run it as a
# process: none natively, the emulator in a cross build.
set(EWMA_RUNNER "")

# In a cross build the tests run on the target through
# CMAKE_CROSSCOMPILING_EMULATOR (wine or qemu-user, set by the files in
# cmake/toolchains/); CTest and the test discovery both go through it.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# The emulator's program: named by the toolchain where a launcher comes
# before it, else the first word that is not env or one of its settings.
if(NOT EWMA_EMULATOR_PROGRAM)
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    if(NOT word STREQUAL "env" AND NOT word MATCHES "=")
      set(EWMA_EMULATOR_PROGRAM "${word}")
      break()
    endif()
  endforeach()
endif()
find_program(EWMA_EMULATOR "${EWMA_EMULATOR_PROGRAM}")
set(EWMA_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR})
list(TRANSFORM EWMA_RUNNER REPLACE "^${EWMA_EMULATOR_PROGRAM}$" "${EWMA_EMULATOR}")
list(JOIN EWMA_RUNNER " " EWMA_RUNNER)
if(NOT EWMA_EMULATOR)
  if(EWMA_REQUIRE_TESTS)
    message(FATAL_ERROR "The tests of this cross build run under '${EWMA_EMULATOR_PROGRAM}', "
                        "which was not found: install the Debian package "
                        "${EWMA_EMULATOR_PACKAGE} (tools/install-deps cross does)")
  endif()
  message(STATUS "The tests are built but cannot run here: '${EWMA_EMULATOR_PROGRAM}' not found")
endif()

# Listing a test program's tests means running it on the target: done when
# CTest starts, one program after another, not by parallel build jobs.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# wine makes its prefix at the first start, slowly; made once here, the test
# runs that share it start at once.
if(WIN32 AND EWMA_EMULATOR AND NOT EXISTS "${PROJECT_BINARY_DIR}/wine/system.reg")
  message(STATUS "Making the wine prefix ${PROJECT_BINARY_DIR}/wine")
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND env WINEPREFIX=${PROJECT_BINARY_DIR}/wine wineserver --wait)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${PROJECT_BINARY_DIR}/wine/system.reg")
    message(FATAL_ERROR "wine could not make its prefix in ${PROJECT_BINARY_DIR}/wine")
  endif()
endif()

# Under an emulator a test program takes seconds to start (wine's server
# starts cold for the first one), beyond the 5 s that listing its tests is
# given by default.
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
