// Bar lines and day separators of the message log.
#include "analysis/bar_lines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "analysis/number_format.h"
#include "analysis/run_links.h"
#include "analysis/status_info.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"

namespace analysis {
namespace {

using engine::g;
using engine::printMessage;

double lastSeparatorResult = 0;  // result at the last day separator

int verbosity() { return int(g->OptionFlags & engine::kOptVerbosity); }
using engine::isTradeRun;
bool hasTrades() {
  return g->Stats.WinCount + g->Stats.LossCount > 0 || g->ActiveTradeCount > 0;
}

// The print mode of the bar's line: a lookback bar's or a normal one's.
int lineMode() { return engine::barLinePrintMode(); }

// A bar without a line for sure (quiet, or a line that would reach nothing).
bool surelyNoLine() { return engine::barLineSurelyNone(); }

// Whether printBarLine prints a line at all (its mode, or -1 when not). The
// checks only read the state, so the cheaper come first and the run's flags
// are asked last.
int barLineMode(RunLinks& links, RunLoopFlags* flags) {
  if (surelyNoLine()) return -1;
  const int mode = lineMode();
  if (!engine::printReaches(mode)) return -1;
  *flags = links.runLoopFlags();
  if (engine::isTestRun() && flags->hiddenBar) return -1;
  if (engine::isTrainRun() && !flags->trainingLogs) return -1;
  return mode;
}

// Two digits of a time field, as strftime's %H, %M and %S write them.
char* writeTwoDigits(char* out, int value) {
  out[0] = char('0' + value / 10);
  out[1] = char('0' + value % 10);
  return out + 2;
}

// The calendar text of a bar's time, "%a %y-%m-%d %H:%M" (with ":%S" for
// tick data), at out: the day's part from strftime over calendarOf's fields,
// kept while the day stays the same; the time of day from the same split of
// the date into day and millisecond that calendarOf makes. calendarText's
// bytes; returns the end of the text (out has room for 64 bytes).
char* writeBarTime(char* out, double time, bool seconds) {
  static struct {
    int32_t number = INT32_MIN;
    char text[48] = "";
    size_t length = 0;
  } day;
  const bool valid = std::isfinite(time) && time >= engine::kFirstCalendarDate && time < engine::kEndCalendarDate;
  if (!valid) time = 0;  // calendarOf's fields of day 0
  int32_t number, ms;
  platform::splitOle(time, &number, &ms);
  if (number != day.number) {
    struct tm t;
    engine::calendarOf(time, &t);
    day.length = std::strftime(day.text, sizeof day.text, "%a %y-%m-%d ", &t);
    day.number = number;
  }
  const int32_t second = ms / 1000;
  std::memcpy(out, day.text, sizeof day.text);  // one copy of a known size: out has the room
  char* end = writeTwoDigits(out + day.length, second / 3600);
  *end++ = ':';
  end = writeTwoDigits(end, second / 60 % 60);
  if (seconds) {
    *end++ = ':';
    end = writeTwoDigits(end, second % 60);
  }
  return end;
}

// The decimal text of a bar number at out; returns its end. The text of the
// last number is kept and counted up in place when the next one follows it
// (the bar line's every bar).
char* writeBarNumber(char* out, int bar) {
  static struct {
    int bar = -1;
    char text[16];
    int length = 0;
  } kept;
  if (kept.bar >= 0 && kept.bar < INT_MAX && bar == kept.bar + 1 && bar != INT_MAX) {
    int i = kept.length - 1;
    while (i >= 0 && kept.text[i] == '9') kept.text[i--] = '0';
    if (i >= 0) {
      ++kept.text[i];
    } else {  // 9..9 to 10..0
      kept.text[0] = '1';
      kept.text[kept.length++] = '0';
    }
    kept.bar = bar;
  } else {
    kept.length = static_cast<int>(std::to_chars(kept.text, kept.text + sizeof kept.text, bar).ptr - kept.text);
    kept.bar = bar;
  }
  std::memcpy(out, kept.text, sizeof kept.text);
  return out + kept.length;
}

// "\n[<bar>: <time>] " at out ("\n[<time>] " while trading with open
// trades), without terminator; returns its end (at most 95 bytes).
char* writeBarText(char* out, double time, const RunLoopFlags& flags) {
  out[0] = '\n';
  out[1] = '[';
  char* end = out + 2;
  if (!(isTradeRun() && g->ActiveTradeCount > 0)) {
    end = writeBarNumber(end, g->CurrentBar);
    *end++ = ':';
    *end++ = ' ';
  }
  end = writeBarTime(end, time, flags.tickData);
  end[0] = ']';
  end[1] = ' ';
  return end + 2;
}

// "(<close>)" at out, without terminator; returns its end (at most
// kTempStringSize + 1 bytes).
char* writeCloseText(char* out, double close) {
  out[0] = '(';
  const int n = writePrice(out + 1, close);
  out[n + 1] = ')';
  return out + n + 2;
}

// Three printed texts: the bar and its time, the status text (status when
// it was just made, else the window's), the prices, routed together; the
// printing total takes the line's whole time.
void printLine(RunLinks& links, const RunLoopFlags& flags, int mode, const std::string* status = nullptr) {
  const engine::PrintingSpan span;
  engine::TextPiece pieces[4];
  int count = 0;
  if (flags.blankLineDue) {
    pieces[count++] = {"\n", 1};
    links.clearBlankLine();
  }

  char bar[96];  // the pieces are texts with their terminator
  char* const barEnd = writeBarText(bar, links.currentBarTime(), flags);
  *barEnd = '\0';
  pieces[count++] = {bar, static_cast<size_t>(barEnd - bar)};

  char statusText[engine::kMessageSize + 2];
  if (hasTrades() || isTradeRun()) {  // "%s  " of the status text
    const std::string& result = status ? *status : links.resultText();
    const size_t length = status ? status->size() : std::strlen(result.c_str());
    const size_t n = std::min(length, static_cast<size_t>(engine::kMessageSize - 1));
    std::memcpy(statusText, result.data(), n);
    std::memcpy(statusText + n, "  ", 3);
    pieces[count++] = {statusText, n + 2};
  }

  if (verbosity() >= 2) {
    engine::printTexts(mode, pieces, count);
    AssetPrices p;
    if (!links.currentAssetPrices(p)) return;
    const int priceMode = verbosity() >= 3 ? 1 : 0;
    printMessage(mode, "%s/%s\\%s/%s", formatPrice(p.open, priceMode), formatPrice(p.high, priceMode),
                 formatPrice(p.low, priceMode), formatPrice(p.close, priceMode));
    if (verbosity() >= 3) printMessage(mode, " -%s", formatPrice(p.spread, -1));
    return;
  }
  char price[kTempStringSize + 2];
  double close;
  if (links.currentAssetClose(close)) {
    char* const priceEnd = writeCloseText(price, close);
    *priceEnd = '\0';
    pieces[count++] = {price, static_cast<size_t>(priceEnd - price)};
  }
  engine::printTexts(mode, pieces, count);
}

// statusAndBarLine of a test or training bar at verbosity 0 or 1 whose line
// reaches the session log alone: the status text renewed as there, the line
// written straight into the log's buffer with the bytes printLine prints.
// False, having asked and done nothing, where printLine's way is taken.
bool writeLineToLog(RunLinks& links) {
  if (isTradeRun() || verbosity() >= 2 || !engine::reachesLogAlone(lineMode())) return false;
  const RunLoopFlags flags = links.runLoopFlags();
  if ((engine::isTestRun() && flags.hiddenBar) || (engine::isTrainRun() && !flags.trainingLogs))
    return true;  // no line, and no status text for it
  const std::string* status = nullptr;
  size_t statusLength = 0;
  if (hasTrades()) {
    status = renewStatusText();  // a text without zero characters
    if (status) {
      statusLength = status->size();
    } else {
      status = &links.resultText();
      statusLength = std::strlen(status->c_str());
    }
    statusLength = std::min(statusLength, static_cast<size_t>(engine::kMessageSize - 1));
  }
  if (flags.blankLineDue) links.clearBlankLine();
  // Everything read before the room is taken: the readers may print.
  const double time = links.currentBarTime();
  double close;
  const bool hasClose = links.currentAssetClose(close);
  char* const room = engine::logRoom(1 + 96 + statusLength + 2 + kTempStringSize + 2);
  if (!room) return true;  // the log failed: the line reaches nothing
  char* end = room;
  if (flags.blankLineDue) *end++ = '\n';
  end = writeBarText(end, time, flags);
  if (status) {  // "<status>  ", a piece cut at kMessageSize - 1 as printText cuts it
    std::memcpy(end, status->data(), statusLength);
    end[statusLength] = ' ';
    end[statusLength + 1] = ' ';
    end += std::min(statusLength + 2, static_cast<size_t>(engine::kMessageSize - 1));
  }
  if (hasClose) end = writeCloseText(end, close);
  engine::logRoomFilled(end);
  return true;
}

}  // namespace

bool barLineShowsStatus() {
  if (isTradeRun()) return true;
  RunLoopFlags flags;
  return hasTrades() && barLineMode(runLinks(), &flags) >= 0;
}

void printBarLine() {
  RunLinks& links = runLinks();
  RunLoopFlags flags;
  const int mode = barLineMode(links, &flags);
  if (mode >= 0) printLine(links, flags, mode);
}

void statusAndBarLine() {
  RunLinks& links = runLinks();
  // A line that reaches the log alone is a line the quick answer lets
  // through: only its quiet part is asked first.
  if (!isTradeRun() && !(verbosity() == 0 && !hasTrades()) && writeLineToLog(links)) return;
  if (!isTradeRun() && surelyNoLine()) return;  // no line, so no status text either
  RunLoopFlags flags;
  const int mode = barLineMode(links, &flags);  // the status text changes none of its inputs
  const std::string* status = isTradeRun() || (hasTrades() && mode >= 0) ? renewStatusText() : nullptr;
  if (mode >= 0) printLine(links, flags, mode, status);
}

void printDateSeparator() {
  if (verbosity() < 2 && !isTradeRun()) return;
  if (g->CurrentBar < g->StartBar) {
    lastSeparatorResult = 0;
    return;
  }
  if (!hasTrades()) return;
  const double result = g->Stats.GrossWin - g->Stats.GrossLoss + g->WinValue - g->LossValue;
  const double change = result - lastSeparatorResult;
  char text[128];
  snprintf(text, sizeof text, "%s %s", lastSeparatorResult > result ? "Loss" : "Profit",
           formatSignedAmount(change));
  lastSeparatorResult = result;
  printMessage(engine::kPrintLiveLogLastCycle, "\n%s  %s ----", engine::calendarText("%A %y-%m-%d", runLinks().currentBarTime()).c_str(), text);
}

}  // namespace analysis
