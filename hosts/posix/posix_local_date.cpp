/*
 * Turns the system clock into a local calendar date.
 */
#include "support/local_date.h"

#include <ctime>

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return Date{1970, 1, 1};
  // tm_year 124 and tm_mon 0 become 2024 and 1.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
