// Live drawdown analysis.
#include "analysis/live_drawdown.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/number_format.h"
#include "analysis/run_links.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace analysis {
namespace {

using engine::g;

constexpr int64_t kMaxCurveBytes = int64_t{64} << 20;  // a stored curve of 8 million days at most

char text[256];

// The stored test profit curve (raw f64 values, newest last). The file is
// small (one value per day of the test) and read only on days that need it,
// so it is read each time and never goes stale when a new test rewrites it.
// A file larger than any curve is no curve (its start would be the oldest
// days only).
std::vector<double> storedCurve() {
  std::vector<double> values;
  std::string bytes;
  const std::string file = platform::convertPath(runLinks().dataFileName() + "_pnl.dbl");
  if (platform::readRegularFile(file, &bytes, kMaxCurveBytes)) {
    values.resize(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  }
  return values;
}

int verbosity() { return int(g->OptionFlags & engine::kOptVerbosity); }
using engine::isTradeRun;

template <typename... Args>
void append(const char* format, Args... args) {
  const size_t used = std::strlen(text);
  snprintf(text + used, sizeof text - used, format, args...);
}

}  // namespace

const char* drawdownText() { return text; }

void clearDrawdownText() { text[0] = '\0'; }

void analyseDrawdown() {
  text[0] = '\0';
  if (g->NumTotalCycles > 1 || (g->RunState & (engine::kRunTrain | engine::kRunLookBack))) return;
  if (g->CurrentBar < g->StartBar || g->ProfitPeak <= 0) return;
  if (g->OpenLongCount + g->OpenShortCount == 0) return;

  const double depth = g->ProfitPeak - g->DrawdownLow;
  const double percent = depth * 100 / g->ProfitPeak;
  if (percent < 0.1) return;
  const double length = (g->DrawdownLowBar - g->ProfitPeakBar) * g->BarPeriod / 1440;
  const int age = int((g->CurrentBar - g->DrawdownLowBar) * g->BarPeriod / 1440);

  snprintf(text, sizeof text, "%s DD: %s (%.1f%%)", age >= 1 ? "Last" : "Current", formatMoney(depth), percent);
  if (length >= 1) append("  in %.0f days", length);
  if (age < 2 && depth > g->DeepestDrawdown) {
    g->DeepestDrawdown = depth;
    append(" (new depth)");
  } else if (age >= 2) {
    append(" (%i days ago)", age);
  }

  const bool dailyCurve = g->DailyEquity != nullptr && g->DayCounter > 1;
  if ((isTradeRun() || verbosity() > 1) && dailyCurve && length > 2 && age < 6) {
    const std::vector<double> curve = storedCurve();
    if (!curve.empty()) {
      const double scale = g->CurveScale != 0 ? g->CurveScale : 1;
      g->CbiResult = runLinks().cbi(curve.data(), -int(curve.size()), 10, scale * depth, length);
      append(", CBI %.1f%%", g->CbiResult);
    }
  }
  if (verbosity() > 1) engine::printMessage(engine::kPrintLiveLogLastCycle, "\n%s", text);
}

}  // namespace analysis
