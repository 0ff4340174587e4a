#ifndef KESTRAVO_TESTS_FAILURE_OF_H_
#define KESTRAVO_TESTS_FAILURE_OF_H_

#include <functional>
#include <optional>

#include "support/checked_io.h"

/// Runs `step` and returns the IoFailure it threw, or nothing when it completed.
inline std::optional<IoFailure> FailureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const IoFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

#endif  // KESTRAVO_TESTS_FAILURE_OF_H_
