# Cross build for armhf Debian and Raspberry Pi OS (32-bit), with g++-arm-linux-gnueabi:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
# The program runs on every 32-bit Raspberry Pi, the Pi Zero, Zero W and Pi 1 (ARMv6 with
# VFPv2, an ARM1176 core) included. Debian's armhf libraries are ARMv7 code (Thumb-2,
# VFPv3), which those boards cannot run, whatever the flags of the program's own code;
# its armel libraries are ARMv5TE code, which they can. So the program is built for ARMv6
# with VFPv2 in ARM state, with armel's float calling convention (softfp: VFP instructions,
# floating-point arguments in integer registers, as its libraries pass them), and linked
# statically: it takes no library from the board, whose own are hard-float and may be
# ARMv7 code.
#
# The linker warns that getpwuid_r and getgrouplist (and GoogleTest's getaddrinfo) in a
# static program need the shared libraries of the same glibc at run time. That holds
# only for user databases other than /etc/passwd and /etc/group (LDAP, say), which glibc
# loads as libraries; those two files it reads itself, and they are what a run as root
# needs to find a list's owner on a Pi.
set(KESTRAVO_TRIPLET arm-linux-gnueabi)
set(KESTRAVO_PROCESSOR arm)
set(KESTRAVO_QEMU qemu-arm-static -cpu arm1176)  # the Pi Zero's and the Pi 1's core
set(KESTRAVO_DEBIAN_ARCHITECTURE armhf)
set(KESTRAVO_STATIC_PROGRAM ON)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=softfp -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=softfp -marm")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
