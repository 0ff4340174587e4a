# What the ARM toolchain files share: a cross build with Debian's cross compiler for
# KESTRAVO_TRIPLET, whose tests run under qemu-user (package qemu-user-static), which
# ctest and the end-to-end tests put in front of every program of the build. The
# toolchain file sets KESTRAVO_TRIPLET, KESTRAVO_PROCESSOR, KESTRAVO_QEMU (the emulator
# and its options), KESTRAVO_DEBIAN_ARCHITECTURE and, for programs linked with the
# target's shared libraries, KESTRAVO_LOADER; or KESTRAVO_STATIC_PROGRAM for programs
# linked statically. Then it includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRAVO_PROCESSOR})
set(CMAKE_C_COMPILER ${KESTRAVO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRAVO_TRIPLET}-g++)

# Headers and libraries of the target only; the build's own tools from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator starts the target's own dynamic loader, which loads the program with the
# target's libraries. (qemu's -L would do that too, but it also shows every absolute path
# that exists under its prefix in place of the real one: "/" would list the cross
# libraries' directory, not this machine's root.)
# A static program needs no loader: the emulator runs it as it is.
if(KESTRAVO_STATIC_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVO_QEMU})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVO_QEMU} /usr/${KESTRAVO_TRIPLET}/lib/${KESTRAVO_LOADER}
      --library-path /usr/${KESTRAVO_TRIPLET}/lib)
  # Where dpkg-shlibdeps finds the target's shared libraries (the cross packages' copies).
  set(KESTRAVO_TARGET_LIBRARY_DIR /usr/${KESTRAVO_TRIPLET}/lib)
endif()
