# Cross build for armhf Debian and Raspberry Pi OS (32-bit), with g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(KESTRAVO_TRIPLET arm-linux-gnueabihf)
set(KESTRAVO_PROCESSOR arm)
set(KESTRAVO_QEMU qemu-arm-static)
set(KESTRAVO_LOADER ld-linux-armhf.so.3)
set(KESTRAVO_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
