# Cross build for arm64 Debian and Raspberry Pi OS, with Debian's cross compiler
# (g++-aarch64-linux-gnu). The tests run under qemu-user (package qemu-user-static), which
# ctest and the end-to-end tests put in front of every program of this build.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries of the target only; the build's own tools from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator starts the target's own dynamic loader, which loads the program with the
# target's libraries. (qemu's -L would do that too, but it also shows every absolute path
# that exists under its prefix in place of the real one: "/" would list the cross
# libraries' directory, not this machine's root.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path /usr/aarch64-linux-gnu/lib)

# The Debian architecture of the package, and where dpkg-shlibdeps finds the target's
# shared libraries (the cross packages' copies of them).
set(KESTRAVO_DEBIAN_ARCHITECTURE arm64)
set(KESTRAVO_TARGET_LIBRARY_DIR /usr/aarch64-linux-gnu/lib)
