#pragma once
// Checks that a program's log holds the given lines, each after the one before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtest {

inline ::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& steps) {
  size_t last = 0;
  for (const std::string& step : steps) {
    const size_t at = log.find(step, last);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: " << step;
    last = at;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvtest
