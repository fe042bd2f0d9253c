# The arithmetic every target is built with: IEEE double, round to nearest,
# each operation rounded on its own. Contraction into fused multiply-add would
# change the bits of the EWMA recursion and of the limits, and fast-math
# would reorder them, so both are off for every compiler that builds this.
# A compiler that cannot be told so stops the configure run instead of
# giving other bits silently.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$" OR
   CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  message(FATAL_ERROR "ewma-arl builds with GCC or clang (GNU-style command line), which are "
                      "told to keep every floating-point operation on its own (no fused "
                      "multiply-add, no fast-math) and build the generators' processor-specific "
                      "forms; ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_FRONTEND_VARIANT} "
                      "is not known to do both. For Windows, cross-build with mingw-w64 (see "
                      "doc/platforms.md).")
endif()

add_library(ewma_flags INTERFACE)
target_compile_options(ewma_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  -ffp-contract=off -fno-fast-math
  $<$<BOOL:${EWMA_WERROR}>:-Werror>
  $<$<BOOL:${EWMA_NATIVE}>:-march=native>)

if(MINGW)
  # One ewma-arl.exe that needs no DLL beside it: the C++ runtime and the
  # threads library linked in.
  target_link_options(ewma_flags INTERFACE -static)
  # mingw-w64 GCC cannot align the stack beyond 16 bytes, so a 256- or
  # 512-bit value spilled there with an aligned move would fault: the
  # assembler makes every such move an unaligned one, as fast on aligned data.
  # clang realigns the stack itself, and its assembler has no such option.
  target_compile_options(ewma_flags INTERFACE
    $<$<CXX_COMPILER_ID:GNU>:-Wa,-muse-unaligned-vector-move>)
endif()

# For the generators' and the trial's hot loops: the run keeps every
# floating-point exception masked and never reads the flags, so the compiler
# may evaluate both sides of a select. Values and rounding are untouched.
add_library(ewma_hotflags INTERFACE)
target_compile_options(ewma_hotflags INTERFACE -fno-trapping-math -fno-math-errno)
