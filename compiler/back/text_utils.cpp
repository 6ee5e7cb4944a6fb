// Text helpers of the compiler (see text_utils.h).
#include "compiler/back/text_utils.h"

#include <charconv>

// The search resumes right after each match, so adjacent separators give an empty piece between
// them: "a,,b" cut at "," gives "a", "" and "b".
std::vector<std::string> splitToVector(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (text.empty() || separator.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// With an array, count must hold its room on entry, because it bounds the copy loop. With a null
// array the entry value is not read.
int splitToArray(const std::string& text, const std::string& separator,
                 std::string* array, int& count) {
  std::vector<std::string> pieces = splitToVector(text, separator);
  if (!array) {
    count = static_cast<int>(pieces.size());
    return count;
  }
  int stored = 0;
  for (; stored < count && stored < static_cast<int>(pieces.size()); ++stored)
    array[stored] = pieces[stored];
  count = stored;
  return count;
}

int splitAtBrackets(const std::string& text, const char* brackets,
                    std::string& head, std::string& inner) {
  head.clear();
  inner.clear();
  // The last closing character is taken so that nested pairs stay inside: "f(a(b))" with "()"
  // gives head "f" and inner "a(b)".
  size_t open = text.find(brackets[0]);
  size_t close = text.rfind(brackets[1]);
  if (open == std::string::npos || close == std::string::npos || close < open) return 0;
  head = text.substr(0, open);
  inner = text.substr(open + 1, close - open - 1);
  return 1;
}

bool readRealNumber(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars accepts no leading plus sign, so it is stepped over here. Text after the number is
  // ignored: "1.5abc" reads as 1.5.
  if (begin != end && *begin == '+') ++begin;
  auto [stop, error] = std::from_chars(begin, end, value);
  return error == std::errc() && stop != begin;
}

std::string realNumberText(double value, int decimals) {
  char text[512];
  auto [end, error] = decimals > 0
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals)
                          : std::to_chars(text, text + sizeof text, value);
  // A fixed-point text that does not fit the 512 characters makes to_chars report an error, and
  // the result is then empty.
  return error == std::errc() ? std::string(text, end) : "";
}
