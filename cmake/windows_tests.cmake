# The tests of the Windows build. They are Windows programs: a cross build runs them under
# Wine (the toolchain file sets CMAKE_CROSSCOMPILING_EMULATOR), a build on Windows runs
# them as they are. Only tests that make no POSIX call are built here; the file layer has
# its own tests for Windows, run in a scratch directory. Left out: the POSIX host's tests
# (hosts/posix/) and those of the file layer above it (dos_text_file_test, file_lock_test), the
# DOS-name lookup's (dos_name_test: case-sensitive directories, which Windows has not) and diagnostics_test, whose
# expected lines hold the C library's messages in glibc's words.
enable_testing()
include(GoogleTest)

# A cross build has no GoogleTest for Windows to find: it builds its own from the sources
# that Debian's googletest package keeps in /usr/src/googletest (KESTRAVO_GTEST_SOURCE_DIR).
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KESTRAVO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its own CMake file names the targets GTest::gtest and GTest::gtest_main too.
else()
  find_package(GTest REQUIRED)
endif()

add_library(kestravo_test_support STATIC tests/fake_file_system.cpp tests/windows_scratch_dir.cpp)
target_link_libraries(kestravo_test_support PUBLIC kestravo_support)

# The tests of kestravo_tests in CMakeLists.txt that make no POSIX call, and the Windows
# file layer's: a test added there belongs here too when it runs on Windows.
add_executable(kestravo_tests
  support/console_test.cpp
  support/console_attributes_test.cpp
  support/cp437_test.cpp
  support/overlay_file_system_test.cpp
  support/path_form_test.cpp
  support/new_version_test.cpp
  hosts/windows/windows_error_test.cpp
  hosts/windows/windows_file_system_test.cpp
  hosts/windows/windows_path_test.cpp
  inspect/calendar_test.cpp
  inspect/check_test.cpp
  rotation/date_schedule_test.cpp
  inspect/preview_test.cpp
  inspect/schedule_analysis_test.cpp
  inspect/screen_check_test.cpp
  rotation/screen_list_test.cpp
  app/options_test.cpp
  app/run_sequence_test.cpp
)
target_link_libraries(kestravo_tests PRIVATE kestravo_app kestravo_test_support GTest::gtest_main)
target_compile_definitions(kestravo_tests PRIVATE KESTRAVO_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}" KESTRAVO_VERSION="${PROJECT_VERSION}"
                           KESTRAVO_BINARY="$<TARGET_FILE:kestravo>")
add_dependencies(kestravo_tests kestravo)
# Wine is started once per test: its first start in a fresh prefix takes seconds.
gtest_discover_tests(kestravo_tests DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT WINEDEBUG=-all)

# What another node or another run holds, for the end-to-end tests under Wine.
add_executable(kestravo_test_holder tests/windows_test_holder.cpp)
target_link_libraries(kestravo_test_holder PRIVATE kestravo_support)
