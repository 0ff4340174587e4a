#ifndef KESTRAVO_TESTS_UNDER_WINE_H_
#define KESTRAVO_TESTS_UNDER_WINE_H_

#include <gtest/gtest.h>

/// Where the end-to-end tests run kestravo.exe under Wine, skips the test that cannot
/// apply on Windows, saying why; elsewhere does nothing.
#ifdef KESTRAVO_UNDER_WINE
#define SKIP_UNDER_WINE(reason) GTEST_SKIP() << "not under Wine: " << (reason)
#else
#define SKIP_UNDER_WINE(reason) static_cast<void>(0)
#endif

#endif  // KESTRAVO_TESTS_UNDER_WINE_H_
