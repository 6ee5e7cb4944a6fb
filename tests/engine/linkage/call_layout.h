// The layout word that compiled code hands to `paraNumber` before a variadic
// call, made the way the code generator makes it: the arguments are pushed
// from the last to the first, and each push shifts the word by three bits and
// adds the argument's type code (1..4 integers, 5 float, 6 double, 7 pointer).
// The first argument so ends in the lowest three bits.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace linkage_test {

// codes: the type codes of the call's arguments, first argument first.
inline uint32_t callLayout(std::initializer_list<int> codes) {
  uint32_t word = 0;
  for (auto it = std::rbegin(codes); it != std::rend(codes); ++it) word = word * 8 + static_cast<uint32_t>(*it);
  return word;
}

}  // namespace linkage_test
