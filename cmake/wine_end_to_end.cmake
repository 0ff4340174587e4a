# The end-to-end tests once more, against the Windows build's kestravo.exe under Wine.
# They are the same sources as kestravo_end_to_end_tests, built for this machine, with
# KESTRAVO_UNDER_WINE set: the program is started through a small launcher that runs it
# under Wine, the console text it writes (every line ended by CR LF) is checked for its
# line ends and then compared with the same expected lines, and each test that cannot
# apply on Windows says why it is skipped. tests/wine_end_to_end_test.cpp adds what only
# Windows has: the named mutex of several nodes and a welcome screen held open. Not built
# here: race_test (root and symbolic links) and lying_lock_test (it fakes POSIX record
# locks, which the Windows build does not use).
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake && cmake --build build-windows
#   cmake -S . -B build -DKESTRAVO_WINDOWS_BUILD=$PWD/build-windows && cmake --build build
#   ctest --test-dir build -L wine
find_program(KESTRAVO_WINE_PROGRAM NAMES wine wine64 REQUIRED)
# Without address-space randomisation (setarch -R): with it, about one Wine process start
# in a thousand fails before the program runs ("failed to map the shared user data",
# status 1), which a test of 300 runs then takes for a failed run.
find_program(KESTRAVO_SETARCH_PROGRAM NAMES setarch)
if(KESTRAVO_SETARCH_PROGRAM)
  set(KESTRAVO_WINE_START "${KESTRAVO_SETARCH_PROGRAM} -R ${KESTRAVO_WINE_PROGRAM}")
else()
  set(KESTRAVO_WINE_START "${KESTRAVO_WINE_PROGRAM}")
endif()
set(KESTRAVO_WINE_LAUNCHER ${CMAKE_BINARY_DIR}/kestravo-under-wine)
file(CONFIGURE OUTPUT ${KESTRAVO_WINE_LAUNCHER} CONTENT
"#!/bin/sh
# kestravo.exe of ${KESTRAVO_WINDOWS_BUILD}, under Wine, quietly.
WINEDEBUG=-all exec ${KESTRAVO_WINE_START} ${KESTRAVO_WINDOWS_BUILD}/kestravo.exe \"$@\"
" @ONLY)
file(CHMOD ${KESTRAVO_WINE_LAUNCHER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

add_library(kestravo_wine_test_support STATIC
  tests/fake_file_system.cpp
  tests/run_program.cpp
  tests/scratch_dir.cpp
  tests/started_program.cpp
  tests/test_date.cpp
  tests/wine_console_text.cpp
)
target_link_libraries(kestravo_wine_test_support PUBLIC kestravo_support)
target_compile_definitions(kestravo_wine_test_support PUBLIC KESTRAVO_UNDER_WINE=1 KESTRAVO_EMULATOR=""
                           KESTRAVO_FAKETIME_LIBRARY=""
                           KESTRAVO_BINARY="${KESTRAVO_WINE_LAUNCHER}")

add_executable(kestravo_wine_end_to_end_tests tests/end_to_end_test.cpp tests/several_nodes_test.cpp
               tests/file_safety_test.cpp tests/command_line_test.cpp tests/read_only_modes_test.cpp
               tests/killed_runs_test.cpp tests/wine_end_to_end_test.cpp)
target_link_libraries(kestravo_wine_end_to_end_tests PRIVATE kestravo_wine_test_support GTest::gtest_main)
target_compile_definitions(kestravo_wine_end_to_end_tests PRIVATE KESTRAVO_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                           KESTRAVO_WINDOWS_BUILD="${KESTRAVO_WINDOWS_BUILD}" KESTRAVO_VERSION="${PROJECT_VERSION}"
                           KESTRAVO_WINE_PROGRAM="${KESTRAVO_WINE_PROGRAM}" KESTRAVO_POSIX_BINARY="$<TARGET_FILE:kestravo>"
                           # The preloaded libraries are POSIX's: the tests that use them skip under Wine.
                           KESTRAVO_LYING_LOCKS="" KESTRAVO_SWEPT_NEW_VERSIONS="")
add_dependencies(kestravo_wine_end_to_end_tests kestravo)
gtest_discover_tests(kestravo_wine_end_to_end_tests TEST_PREFIX "Wine." DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS wine ENVIRONMENT "WINEDEBUG=-all" TIMEOUT 600)
