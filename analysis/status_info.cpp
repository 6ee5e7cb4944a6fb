// The status line of a run.
#include "analysis/status_info.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/run_links.h"
#include "analysis/number_format.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

using engine::g;
using engine::PerformanceStats;

// Up to eight open and pending trades are drawn as marks: "!" per secured
// winner, "/" per further winner, "\" per loser, "'" per pending entry; more
// are given as counts.
std::string tradeMarks() {
  const int pending = g->PendingCount, winning = g->WinningOpenCount, losing = g->LosingOpenCount;
  const int secured = g->SecuredWinCount;
  const int unsecured = winning - secured > 0 ? winning - secured : 0;
  std::string marks(secured > 0 ? secured : 0, '!');
  if (pending + winning + losing <= 8) {
    marks.append(unsecured, '/');
    marks.append(losing > 0 ? losing : 0, '\\');
    marks.append(pending > 0 ? pending : 0, '\'');
  } else {
    char counts[64];
    snprintf(counts, sizeof counts, "%i/%i", unsecured, losing);
    marks += counts;
    if (pending > 0) {
      snprintf(counts, sizeof counts, "/%i", pending);
      marks += counts;
    }
  }
  return marks;
}

std::string liveLine() {
  char line[512];
  snprintf(line, sizeof line, "%s %s %s %s", formatAmount(g->Equity),
           formatSignedAmount(g->Stats.GrossWin - g->Stats.GrossLoss),
           formatSignedAmount(g->WinValue - g->LossValue), tradeMarks().c_str());
  return line;
}

// A line put together piece by piece in a buffer of 512 bytes, cut at 511
// characters as snprintf cuts.
class LineText {
 public:
  void add(const char* piece) { add(piece, std::strlen(piece)); }
  void add(const char* piece, size_t n) {
    const size_t room = sizeof text_ - 1 - length_;
    if (n > room) n = room;
    std::memcpy(text_ + length_, piece, n);
    length_ += n;
  }
  // "%i" of the value.
  void addInt(int value) {
    char digits[16];
    add(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
  }
  // snprintf of the rest of the line.
  template <typename... Args>
  void addFormatted(const char* format, Args... args) {
    const int n = snprintf(text_ + length_, sizeof text_ - length_, format, args...);
    if (n > 0) length_ = std::min(length_ + static_cast<size_t>(n), sizeof text_ - 1);
  }
  // The line into text, whose room is kept from line to line.
  void copyTo(std::string& text) const { text.assign(text_, length_); }

 private:
  char text_[512];
  size_t length_ = 0;
};

// Copies n bytes of a text whose buffers have room for 16 bytes at least:
// the short texts of a line (a few characters) as one copy of 16 bytes that
// the compiler writes inline, longer ones through the library.
inline void copyShort(char* to, const char* from, size_t n) {
  if (n <= 16)
    std::memcpy(to, from, 16);
  else
    std::memcpy(to, from, n);
}

// A text of writeAmount kept while its value (to the bit) and the account's
// decimals stay the same: the balance changes only when a trade closes, the
// open profit not on every bar.
class KeptAmount {
 public:
  // The amount's text at out (room for kRoom bytes); returns its end.
  static constexpr int kRoom = 384;  // any double with 7 decimals
  char* write(char* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (length_ < 0 || bits != bits_ || digits_ != g->AccountDigit) {
      length_ = std::min(writeAmount(text_, kRoom, value), kRoom - 1);
      bits_ = bits;
      digits_ = g->AccountDigit;
    }
    copyShort(out, text_, static_cast<size_t>(length_));
    return out + length_;
  }

 private:
  uint64_t bits_ = 0;
  int32_t digits_ = 0;
  int length_ = -1;
  char text_[kRoom];
};

// "%s %s %i/%i" of a test bar with trades (the balance, the signed open
// profit, the wins and losses with the open ones) at out; returns its end.
// At most 2 * KeptAmount::kRoom + 26 bytes; out has room for 16 more.
[[gnu::always_inline]] inline char* writeTradesLine(char* out) {
  static KeptAmount balance, open;
  static struct {
    int wins = -1, losses = -1;
    char text[32];
    size_t length = 0;
  } counts;
  char* p = balance.write(out, g->Balance);
  *p++ = ' ';
  const double profit = g->WinValue - g->LossValue;
  if (profit == 0) {
    *p++ = '0';
  } else {
    if (profit > 0) *p++ = '+';
    p = open.write(p, profit);
  }
  *p++ = ' ';
  const int wins = g->Stats.WinCount + g->WinningOpenCount, losses = g->Stats.LossCount + g->LosingOpenCount;
  if (wins != counts.wins || losses != counts.losses) {
    char* end = std::to_chars(counts.text, counts.text + 12, wins).ptr;
    *end++ = '/';
    end = std::to_chars(end, end + 12, losses).ptr;
    counts.length = static_cast<size_t>(end - counts.text);
    counts.wins = wins;
    counts.losses = losses;
  }
  copyShort(p, counts.text, counts.length);
  return p + counts.length;
}

// The line of every bar in a test: kept in one string, so that no bar takes
// memory for it.
const std::string& testLine() {
  static std::string text;
  const PerformanceStats& s = g->Stats;
  const bool trades = g->ActiveTradeCount != 0 || s.WinCount != 0 || s.LossCount != 0;
  if (trades && g->SampleCycles <= 1 && !(g->OptionFlags & 0x8)) {  // every bar of a test with trades
    char line[2 * KeptAmount::kRoom + 32];
    const size_t n = std::min(static_cast<size_t>(writeTradesLine(line) - line), static_cast<size_t>(511));
    if (n == text.size())  // mostly: the same length as on the bar before
      std::memcpy(&text[0], line, n);
    else
      text.assign(line, n);  // cut where snprintf into 512 bytes cuts
    return text;
  }
  LineText line;
  if (g->SampleCycles > 1) {
    line.addInt(g->SampleCycle);
    line.add(": ");
  }
  if (!trades) {
    line.addFormatted("%06i", g->CurrentBar);
  } else if (g->OptionFlags & 0x8) {  // the engine option that selects the balance form
    if (g->CurrentBar > 0) line.addFormatted("%06i: ", g->CurrentBar);
    line.addFormatted("%s %i/%i (%i/%i)", formatSignedAmount(g->Balance), s.WinCount, s.LossCount,
                      g->OpenLongCount + g->OpenShortCount, g->PendingCount);
  } else {  // the same line after the sample cycle
    char trades[2 * KeptAmount::kRoom + 32];
    line.add(trades, static_cast<size_t>(writeTradesLine(trades) - trades));
  }
  line.copyTo(text);
  return text;
}

}  // namespace

void statusInfoText() { renewStatusText(); }

const std::string* renewStatusText() {
  if (g->NumTotalCycles > 1 || engine::isTrainRun()) return nullptr;
  if (g->InfoText && g->InfoText[0]) {
    runLinks().setResultText(g->InfoText);
    return nullptr;
  }
  if (engine::isTradeRun()) {
    runLinks().setResultText(liveLine());
    return nullptr;
  }
  const std::string& line = testLine();
  runLinks().setResultText(line);
  return &line;
}

}  // namespace analysis
