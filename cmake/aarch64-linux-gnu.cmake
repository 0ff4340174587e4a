# Cross build for arm64 Debian and Raspberry Pi OS (64-bit), with g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(KESTRAVO_TRIPLET aarch64-linux-gnu)
set(KESTRAVO_PROCESSOR aarch64)
set(KESTRAVO_QEMU qemu-aarch64-static)
set(KESTRAVO_LOADER ld-linux-aarch64.so.1)
set(KESTRAVO_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
