# Windows x86-64 with Debian's mingw-w64 GCC (threads as POSIX threads, for
# std::thread in GoogleTest). The tests run under wine, headless, in a wine
# prefix of the build tree's own, made at configure time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Started through wine-start, which starts a program once more only where
# wine failed to start it at all.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
    DISPLAY= ${CMAKE_CURRENT_LIST_DIR}/../../tools/wine-start wine)
set(EWMA_EMULATOR_PROGRAM wine)
set(EWMA_EMULATOR_PACKAGE wine)
