# Cross build of kestravo.exe for 64-bit Windows from Debian, with MinGW-w64
# (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# The tests then run under Wine through ctest, when wine is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRAVO_MINGW_PREFIX x86_64-w64-mingw32)
# The compilers of the POSIX thread model: GoogleTest needs std::mutex, which the win32
# model of g++ 12 lacks. Linked statically, its thread library adds no DLL.
set(CMAKE_C_COMPILER ${KESTRAVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRAVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRAVO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically: kestravo.exe and the test programs then need no
# DLL beyond Windows' own, so they run from a bare directory and under Wine alike.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Windows programs run here under Wine, quietly, without address-space
# randomisation: with it, about one Wine process start in a thousand fails before the
# program runs ("failed to map the shared user data", status 1), when a random mapping
# takes the address that Windows keeps for its shared data.
find_program(KESTRAVO_WINE NAMES wine wine64)
find_program(KESTRAVO_SETARCH NAMES setarch)
if(KESTRAVO_WINE)
  if(KESTRAVO_SETARCH)
    set(KESTRAVO_WINE_START ${KESTRAVO_SETARCH} -R ${KESTRAVO_WINE})
  else()
    set(KESTRAVO_WINE_START ${KESTRAVO_WINE})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${KESTRAVO_WINE_START})
endif()
