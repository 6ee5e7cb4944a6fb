// Order checks for the call lists that recording test doubles keep: a test
// states which calls must come before which (the rules the code relies on)
// and which calls are made at all, without fixing the order of calls that
// don't depend on each other.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace call_order {

// Success when every call of the chain occurs exactly once in `calls`, each
// before the next one.
inline ::testing::AssertionResult inOrder(const std::vector<std::string>& calls,
                                          std::initializer_list<std::string> chain) {
  auto listed = [&] {
    std::string text;
    for (const std::string& c : calls) text += "\n  " + c;
    return text;
  };
  size_t previous = 0;
  const std::string* previousName = nullptr;
  for (const std::string& name : chain) {
    const auto n = std::count(calls.begin(), calls.end(), name);
    if (n != 1)
      return ::testing::AssertionFailure() << "\"" << name << "\" called " << n << " times; the calls:" << listed();
    const size_t at = static_cast<size_t>(std::find(calls.begin(), calls.end(), name) - calls.begin());
    if (previousName && at < previous)
      return ::testing::AssertionFailure() << "\"" << *previousName << "\" must come before \"" << name
                                           << "\"; the calls:" << listed();
    previous = at;
    previousName = &name;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace call_order
