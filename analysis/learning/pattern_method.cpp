// Pattern codes, their conditions, the pattern training and the fast-mode
// match. GUI thread only.
#include "analysis/learning/pattern_method.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "analysis/learning/advise.h"
#include "analysis/learning/rule_text.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

using engine::g;

// Turns the rank order of a signal set into a short letter code, learns from samples which codes
// paid off, and looks codes up again. encodePattern links the two ends: matchPattern calls it for
// the current signals and searches the result in the list that writePatternList wrote in fast
// mode. Without fast mode, writePatternList passes each kept code through buildPatternExpression
// and writes the condition into a script function. The code and condition buffers are shared, so a
// result must be used or copied before the next call.
char code[kMaxAdviseSignals + 1];
std::string condition;

constexpr int kMaxCompiledPatterns = 200;

int groupCount(int method) {
  // The masked bits are the group count itself: none set means one group, and larger numbers are
  // cut to 6.
  const int groups = method & kAdviseGroups;
  return groups == 0 ? 1 : std::min(groups, 6);
}

bool isSeparator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

const char* skipSeparators(const char* p) {
  while (*p && isSeparator(*p)) ++p;
  return p;
}

const char* tokenEnd(const char* p) {
  while (*p && !isSeparator(*p)) ++p;
  return p;
}

// The number in the token after the next blank behind p.
double objectiveAfter(const char* p) {
  p = std::strchr(p, ' ');
  return p ? std::strtod(skipSeparators(p), nullptr) : 0;
}

// The index of a code letter of either case.
int letterIndex(char c) { return c >= 'a' ? c - 'a' : c - 'A'; }

// Losses are summed as positive amounts, so gains / losses is a plain ratio. A result of exactly 0
// raises count but not wins, which lowers the win rate.
struct PatternStats {
  int count = 0, wins = 0;
  double sum = 0, squares = 0, gains = 0, losses = 0;
  void add(double v) {
    ++count;
    if (v > 0) ++wins;
    sum += v;
    squares += v * v;
    if (v > 0) gains += v;
    if (v < 0) losses -= v;
  }
};

// 50 x sqrt(count) x mean / standard deviation (at least 0.0001), truncated;
// a variance that rounding makes slightly negative counts as 0.
int patternValue(const PatternStats& s) {
  // Needs a count of at least 1; writePatternList adds the first sample before it calls. Results
  // 1, 1, 1, -1 give mean 0.5, variance 1 - 0.25 = 0.75, deviation 0.866 and 50 * 2 * 0.5 / 0.866
  // = 57.7, returned as 57.
  const double mean = s.sum / s.count;
  const double variance = std::max(s.squares / s.count - mean * mean, 0.0);
  const double deviation = std::max(std::sqrt(variance), 0.0001);
  const double value = 50 * std::sqrt(double(s.count)) * mean / deviation;
  return static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// Whether the token at p is exactly key.
bool tokenIs(const char* text, const char* p, const char* key, size_t length) {
  // Testing both ends keeps "AB" from counting inside "ABC" or "CAB". p == text comes first
  // because p[-1] would lie before the text.
  return (p == text || isSeparator(p[-1])) && std::strncmp(p, key, length) == 0 &&
         (p[length] == '\0' || isSeparator(p[length]));
}

}  // namespace

const char* encodePattern(const double* signals, int n, int method) {
  std::memset(code, 0, sizeof code);
  n = std::clamp(n, 0, kMaxAdviseSignals);
  const int groups = groupCount(method);
  const int m = n / groups;
  // Fewer signals than groups give an empty code, for which matchPattern returns 0.
  if (m == 0 || !signals) return code;
  const bool fuzzy = method & kAdviseFuzzy;
  int sorted[kMaxAdviseSignals];
  for (int j = 0; j < groups; ++j) {
    const int offset = j * m;
    const double* v = signals + offset;
    std::iota(sorted, sorted + m, 0);
    std::stable_sort(sorted, sorted + m, [v](int a, int b) {
      // NaN sorts before the numbers, since a plain < would break the strict ordering that
      // stable_sort requires. Stability keeps exact ties in index order, so signals 5, 5 give
      // "Ab".
      if (std::isnan(v[a]) || std::isnan(v[b])) return std::isnan(v[a]) && !std::isnan(v[b]);
      return v[a] < v[b];
    });
    for (int k = 0; k < m; ++k) {
      const int pos = offset + k;
      // sorted holds positions within the group; the offset lets the letters run on, so 6 signals
      // in 2 groups use A to C, then D to F. Signals 3, 1, 2 in one group give "BCA", lowest
      // first.
      const int cur = offset + sorted[k];
      if (k == 0) {
        code[pos] = char('A' + cur);
        continue;
      }
      const int prev = offset + sorted[k - 1];
      const bool equal =
          signals[cur] == signals[prev] || (fuzzy && eqF(signals[cur] - signals[prev]));
      if (!equal) {
        code[pos] = char('A' + cur);
      } else if (prev <= cur) {
        code[pos] = char('a' + cur);
      } else {
        code[pos - 1] = char(code[pos - 1] + (cur - prev));
        code[pos] = char('a' + prev);
      }
    }
  }
  return code;
}

const std::string& buildPatternExpression(const char* text, int method) {
  condition.clear();
  const bool fuzzy = method & kAdviseFuzzy;
  const char* joiner = fuzzy ? " * " : " && ";
  const int length = static_cast<int>(std::strlen(text));
  const int groups = groupCount(method);
  const int m = length / groups;
  bool first = true;
  for (int j = 0; j < groups && m > 0; ++j) {
    // Starts at the second letter of each group, so signals of different groups are not compared.
    // "BCA" becomes "sig[1]<sig[2] && sig[2]<sig[0]".
    for (int k = 1; k < m; ++k) {
      const char a = text[j * m + k - 1], b = text[j * m + k];
      const int ia = letterIndex(a), ib = letterIndex(b);
      if (!first) condition += joiner;
      first = false;
      char part[64];
      if (b >= 'A' && b <= 'Z')
        std::snprintf(part, sizeof part, fuzzy ? "belowF(sig[%i],sig[%i])" : "sig[%i]<sig[%i]", ia, ib);
      else
        std::snprintf(part, sizeof part, fuzzy ? "eq0(sig[%i]-sig[%i])" : "eqF(sig[%i]-sig[%i])", ia, ib);
      condition += part;
    }
  }
  return condition;
}

int writePatternList(std::string& out, char* samples, const std::string& ruleName, int method) {
  const bool fast = method & kAdviseFast;
  const bool fuzzy = method & kAdviseFuzzy;
  const int minCount = g->PatternCount > 0 ? static_cast<int>(g->PatternCount) : 4;
  const int minRate = g->PatternRate > 0 ? static_cast<int>(g->PatternRate) : 50;
  const int dotStep = std::max(1, g->NumBars / 200);

  if (fast) {
    // matchPattern relies on this line: it starts at the name, behind the opening mark, and
    // accepts a code only directly after a line break.
    appendf(out, "/* Pattern list for %s\n", ruleName.c_str());
  } else {
    appendf(out, "\nint %s(double* sig)\n{", ruleName.c_str());
    // The fuzzy rule adds up condition times value over the kept patterns, while the plain rule
    // returns at the first condition that holds.
    if (fuzzy) out += "\n  double result = 0.;";
  }

  int patterns = 0;
  char key[kMaxAdviseSignals + 2];
  const char* p = samples ? samples : "";
  while (*(p = skipSeparators(p))) {
    const char* end = tokenEnd(p);
    const size_t length = size_t(end - p);
    const char* objective = skipSeparators(end);
    const char* next = tokenEnd(objective);
    // A '!' marks a sample already counted under an earlier code. The length test must precede the
    // copy, as key has no room for longer tokens.
    if (*p == '!' || length > kMaxAdviseSignals) {
      p = next;
      continue;
    }
    std::memcpy(key, p, length);
    key[length] = '\0';
    PatternStats stats;
    stats.add(std::strtod(objective, nullptr));
    // Searches only behind the current code and marks each hit, so the outer loop does not count
    // that sample again.
    for (char* f = std::strstr(samples + (end - samples), key); f; f = std::strstr(f + length, key)) {
      if (!tokenIs(samples, f, key, length)) continue;
      f[0] = '!';
      stats.add(objectiveAfter(f + length));
    }
    p = next;

    // With the defaults 4 and 50, results 1, 1, 1, -1 pass: 300 is not below 200 and 3 / 1 exceeds
    // 1. The 0.1 floor avoids a division by zero, so a code without losses needs total gains above
    // 0.1.
    if (stats.count < minCount || stats.wins * 100 < stats.count * minRate ||
        stats.gains / std::max(stats.losses, 0.1) <= 1.0)
      continue;
    ++patterns;
    if (patterns > 100 && patterns % dotStep == 0) engine::printMessage(engine::kPrintWindow, ".");
    const int value = patternValue(stats);
    if (fast)
      appendf(out, "%s %3i\n", key, value);
    else if (fuzzy)
      appendf(out, "\n  result += %s * %i;", buildPatternExpression(key, method).c_str(), value);
    else
      appendf(out, "\n  if(%s)\n    return %i;", buildPatternExpression(key, method).c_str(), value);
  }

  if (fast)
    out += "*/\n";
  else if (fuzzy)
    out += "\n  return (int)result;\n}\n";
  else
    out += "\n  return 0;\n}\n";
  if (!fast && patterns > kMaxCompiledPatterns)
    engine::printMessage(engine::kPrintWindowLog,
                         "\nError 039: Expression too long - use FAST mode!");
  return patterns;
}

int matchPattern(const char* listPosition, const double* signals, int n, int method) {
  if (!listPosition) return 0;
  const char* key = encodePattern(signals, n, method);
  const size_t length = std::strlen(key);
  if (length == 0) return 0;
  const char* close = std::strchr(listPosition, '*');
  for (const char* f = std::strstr(listPosition, key); f; f = std::strstr(f + length, key)) {
    if (close && close < f) return 0;
    // The line break before and the blank behind prove a whole entry, so "AB" does not hit the
    // line of "ABC".
    if (f == listPosition || f[-1] != '\n' || f[length] != ' ') continue;
    return std::atoi(skipSeparators(f + length));
  }
  return 0;
}

}  // namespace analysis
