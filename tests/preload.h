#ifndef KESTRAVO_TESTS_PRELOAD_H_
#define KESTRAVO_TESTS_PRELOAD_H_

#include <gtest/gtest.h>

// The tests that change what the C library answers the program (tests/lying_locks.cpp,
// tests/busy_renames.cpp) do it with LD_PRELOAD, which never reaches a program linked
// statically (the armhf build for the Pi Zero): there they would test nothing.
#if KESTRAVO_STATIC_PROGRAM
#define SKIP_WITHOUT_PRELOAD() \
  GTEST_SKIP() << "the program is linked statically (the armhf build): a preload library never reaches it"
#else
#define SKIP_WITHOUT_PRELOAD() static_cast<void>(0)
#endif

#endif  // KESTRAVO_TESTS_PRELOAD_H_
