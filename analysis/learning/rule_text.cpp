// Formatted appends for the rule writers.
#include "analysis/learning/rule_text.h"

#include <cstdarg>
#include <cstdio>

namespace analysis {

// Formats into a stack buffer first and repeats the formatting directly inside the string only
// when the result is too long.
void appendf(std::string& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  if (n < int(sizeof text)) {
    out.append(text, size_t(n));
    return;
  }
  const size_t start = out.size();
  // One extra byte takes the terminator that vsnprintf writes; the last resize removes it.
  out.resize(start + size_t(n) + 1);
  va_start(args, format);
  std::vsnprintf(&out[start], size_t(n) + 1, format, args);
  va_end(args);
  out.resize(start + size_t(n));
}

}  // namespace analysis
