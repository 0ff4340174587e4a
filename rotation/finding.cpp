// The wording that every check's findings share.
#include "rotation/finding.h"

#include <algorithm>

namespace {

// A mistake that repeats over a long list is shown this many times, then counted.
constexpr std::size_t kShownRepeats = 5;

}  // namespace

std::string NumberList(const std::vector<std::size_t>& numbers) {
  std::string out;
  const std::size_t shown = std::min(numbers.size(), kShownRepeats);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[i]);
  }
  if (numbers.size() > shown) out += " and " + std::to_string(numbers.size() - shown) + " more";
  return out;
}

std::string ReportOf(DosCode code, Location where) { return FailureText(IoFailure{code, where, 0, "", ""}); }
