# Parts of the build that need more than a C++ compiler: found, or left out
# with a note that says why, or, under EWMA_REQUIRE_TESTS, a stop that names
# the Debian package to install.

# Finds `package` (shown as `name`) for the part switched on by `switch`; without it the part is
# switched off for this configure run.
macro(ewma_optional switch package name what debname)
  find_package(${package} QUIET)
  if(NOT ${package}_FOUND)
    if(EWMA_REQUIRE_TESTS)
      message(FATAL_ERROR "${name} was not found, and ${what} need it: install the Debian "
                          "package ${debname} (tools/install-deps test does)")
    endif()
    message(STATUS "Left out ${what}: ${name} not found (Debian package ${debname})")
    set(${switch} OFF)
  endif()
endmacro()

# Arguments: a description, then pairs of program and Debian package. The
# tests that use them fail without them, so only a required suite checks.
function(ewma_require_programs what)
  if(NOT EWMA_REQUIRE_TESTS)
    return()
  endif()
  set(missing)
  while(ARGN)
    list(POP_FRONT ARGN program debname)
    find_program(EWMA_PROGRAM_${program} ${program})
    if(NOT EWMA_PROGRAM_${program})
      list(APPEND missing ${debname})
    endif()
  endwhile()
  if(missing)
    list(JOIN missing " " names)
    message(FATAL_ERROR "${what} need programs that were not found: install the Debian "
                        "packages ${names} (tools/install-deps test does)")
  endif()
endfunction()

# As ewma_optional, for a library built here from its sources in `dir`
# (a CMake project that defines `package`::gtest_main and its kin).
macro(ewma_optional_source switch dir name what debname)
  if(EXISTS "${dir}/CMakeLists.txt")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${dir}" "${PROJECT_BINARY_DIR}/_deps/${debname}" EXCLUDE_FROM_ALL SYSTEM)
  else()
    if(EWMA_REQUIRE_TESTS)
      message(FATAL_ERROR "${name}'s sources were not found in ${dir}, and ${what} need them: "
                          "install the Debian package ${debname} (tools/install-deps cross does)")
    endif()
    message(STATUS "Left out ${what}: ${name}'s sources not found in ${dir} "
                   "(Debian package ${debname})")
    set(${switch} OFF)
  endif()
endmacro()
