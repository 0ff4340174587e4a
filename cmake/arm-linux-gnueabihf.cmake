# Cross build for armhf Debian and Raspberry Pi OS, with Debian's cross compiler
# (g++-arm-linux-gnueabihf). The tests run under qemu-user (package qemu-user-static), which
# ctest and the end-to-end tests put in front of every program of this build.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Headers and libraries of the target only; the build's own tools from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator starts the target's own dynamic loader, which loads the program with the
# target's libraries. (qemu's -L would do that too, but it also shows every absolute path
# that exists under its prefix in place of the real one: "/" would list the cross
# libraries' directory, not this machine's root.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static /usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3 --library-path /usr/arm-linux-gnueabihf/lib)

# The Debian architecture of the package, and where dpkg-shlibdeps finds the target's
# shared libraries (the cross packages' copies of them).
set(KESTRAVO_DEBIAN_ARCHITECTURE armhf)
set(KESTRAVO_TARGET_LIBRARY_DIR /usr/arm-linux-gnueabihf/lib)
