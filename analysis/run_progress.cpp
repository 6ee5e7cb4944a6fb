// Progress bar and text, quit, asset switch and bar date texts.
#include "analysis/run_progress.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/chart_rendering.h"
#include "analysis/number_format.h"
#include "analysis/performance_stats.h"
#include "analysis/plot_store.h"
#include "analysis/run_links.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "platform/chart_canvas.h"
#include "platform/display.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace analysis {
namespace {

using engine::g;

// Floor of the denominator of the test win fraction.
constexpr double kWinFractionFloor = 0.001;
const char* const kDateFormat = "%Y-%m-%d";

// Both at zero means no counters are set, and the progress functions then draw trade results or
// cycles instead.
int stepPositive = 0, stepNegative = 0;

using engine::isTrainRun;
using engine::isTradeRun;

// Takes exactly two doubles. A format with a single conversion simply ignores the second, so such
// callers pass 0.
std::string format(const char* fmt, double a, double b) {
  char text[128];
  snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// The return figure of a finished cycle; empty for a run that broke even.
std::string resultText() {
  const engine::PerformanceStats& s = g->Stats;
  const double pips = annualFactor() * s.NetPips;
  // A losing run shows pips only and a break-even run gives an empty text, so the percentages
  // below are reached only when wins exceed losses.
  if (s.GrossLoss > s.GrossWin) return format("Annual loss %.fp", pips, 0);
  if (s.GrossWin == s.GrossLoss) return "";
  const double r = annualReturnPercent(s);
  if (!isTrainRun() && g->Capital != 0) {
    // Decimals shrink as the figure grows: 9.87 shows as "9.87%", 23.46 as "23.5%" and 120.4 as
    // "120%".
    if (r < 10) return format("CAGR %.2f%% %+.0fp", r, pips);
    if (r < 50) return format("CAGR %.1f%% %+.0fp", r, pips);
    return format("CAGR %.0f%% %+.0fp", r, pips);
  }
  if (g->DataFlags & engine::kDataMarginCapital) return format("ROI %.1f%% %+.0fp", r, pips);
  if (r >= 50 && pips >= 100) return format("Annual %.0f%% %.0fp", r, pips);
  return format("Annual %+.1f%% %+.1fp", r, pips);
}

// "Walk[n] Train[n]  Parameter[n] asset algo" for the current training step.
std::string trainingText() {
  std::string text;
  char part[64];
  if (g->WFOCycle > 0) {
    snprintf(part, sizeof part, "Walk[%i] ", g->WFOCycle);
    text += part;
  }
  if (g->NumTrainCycles > 1) {
    snprintf(part, sizeof part, "Train[%i] ", g->TrainCycle);
    text += part;
  }
  // Parameter steps take precedence when both phase bits are set.
  if (g->TrainPhase & engine::kPhaseParameterSteps) {
    snprintf(part, sizeof part, " %s[%i]", "Parameter", g->StepCycle);
    text += part;
  } else if (g->TrainPhase & engine::kPhaseRuleTraining) {
    text += " Rules";
  }
  const std::string asset = runLinks().currentAssetName();
  if (!asset.empty()) text += " " + asset;
  if (g->AlgoName && g->AlgoName[0]) text += std::string(" ") + g->AlgoName;
  return text;
}

// Only `text` is lowered before comparing, so `end` must be given in lower case. The length check
// keeps the unsigned index from wrapping below zero.
bool endsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); i++)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
  return true;
}

// Opens the image in the chart viewer of the settings.
void openChartViewer(const std::string& image) {
  if (!platform::displayAvailable()) return;
  const std::string file = platform::convertPath(image);
  std::string viewer = platform::convertPath(runLinks().viewerPath());
  // Only an .exe viewer is started directly, and a bare name is looked for in the program folder.
  // Any other setting, or a failed start, falls through to the associated program.
  if (endsWith(viewer, ".exe")) {
    if (viewer.find('/') == std::string::npos) viewer = platform::programFolder() + "/" + viewer;
    if (platform::startProcess({viewer, file}, "", true) > 0) return;
  }
  platform::openWithAssociatedProgram(file);
}

// Lengths use absolute counts while the signs pick the colours. The full length is drawn first and
// the positive share after it: counters 3 and 2 give range 5, red to 5, then green to 3.
void showStepCounters() {
  RunLinks& links = runLinks();
  const int total = std::abs(stepPositive) + std::abs(stepNegative);
  links.setProgressRange(0, std::max(total, 1));
  links.drawProgress(total, stepNegative > 0 ? kProgressRed : kProgressGreen);
  links.drawProgress(std::abs(stepPositive), stepPositive > 0 ? kProgressGreen : kProgressRed);
}

}  // namespace

// The values stay in force until the next call; passing 0, 0 brings the usual bar back.
void setStepCounters(int positive, int negative) {
  stepPositive = positive;
  stepNegative = negative;
}

// The caller sets the range beforehand. The larger share fills the whole position and the smaller
// is drawn after it: position 200 with fraction 0.75 gives green to 200, then red to 50. At
// exactly 0.5 red goes first.
void showWinLossBar(int position, float winFraction) {
  RunLinks& links = runLinks();
  if (winFraction > 0.5f) {
    links.drawProgress(position, kProgressGreen);
    links.drawProgress(int((1 - winFraction) * position), kProgressRed);
  } else {
    links.drawProgress(position, kProgressRed);
    links.drawProgress(int(winFraction * position), kProgressGreen);
  }
}

void updateProgressBar(int full) {
  if (g->NumTotalCycles > 1 || isTrainRun()) return;
  RunLinks& links = runLinks();
  int range = g->RunBars + g->LookBack;
  int position = g->CurrentBar - g->StartBar + g->LookBack;
  // Live trading and a non-zero `full` have no partial progress to show, so equal range and
  // position fill the bar.
  if (isTradeRun() || full != 0) range = position = 1000;
  // Step counters set their own range, so this must return before the normal range is applied.
  if (stepPositive != 0 || stepNegative != 0) {
    showStepCounters();
    return;
  }
  links.setProgressRange(0, range);
  const engine::PerformanceStats& s = g->Stats;
  const bool anyTrade = g->ActiveTradeCount > 0 || s.WinCount + s.LossCount > 0;
  if (!anyTrade) {
    links.drawProgress(position, kProgressBlue);
  } else if (!isTradeRun()) {
    // Open results count along with closed ones. If trades exist but all four sums are zero, the
    // floor turns 0/0 into fraction 0 and the bar is red.
    const double wins = s.GrossWin + g->WinValue;
    const double all = s.GrossWin + s.GrossLoss + g->WinValue + g->LossValue;
    showWinLossBar(position, float(wins / std::max(all, kWinFractionFloor)));
  } else {
    // The open result colours the full bar, then the closed result covers its share of the two
    // magnitudes. Open +100 and closed -300 give green to 1000, then red to 750. The 0.1 floor
    // prevents a division by zero.
    const double open = g->WinValue - g->LossValue, closed = s.GrossWin - s.GrossLoss;
    links.drawProgress(position, g->WinValue > g->LossValue ? kProgressGreen : kProgressRed);
    const double share = std::fabs(closed) / std::max(std::fabs(open) + std::fabs(closed), 0.1);
    links.drawProgress(int(share * position), s.GrossWin > s.GrossLoss ? kProgressGreen : kProgressRed);
  }
}

void showRunProgress() {
  RunLinks& links = runLinks();
  char text[64];
  // Checked before the run type, so a run of several cycles shows its cycle count even while
  // training.
  if (g->NumTotalCycles > 1) {
    snprintf(text, sizeof text, "Cycle %i", g->TotalCycle);
    links.setResultText(text);
    links.setProgressRange(0, g->NumTotalCycles);
    links.drawProgress(g->TotalCycle, kProgressBlue);
    return;
  }
  if (isTrainRun()) {
    links.setResultText(trainingText());
    if (stepPositive != 0 || stepNegative != 0) {
      const int total = stepPositive + stepNegative;
      links.setProgressRange(0, std::max(total, 1));
      // Here the counters are added with their signs, so they can cancel out; the test on the
      // total avoids dividing by zero then.
      showWinLossBar(total, total > 0 ? float(stepPositive) / total : 0.f);
    } else if (std::abs(g->NumWFOCycles) > 1) {
      links.setProgressRange(0, std::abs(g->NumWFOCycles));
      links.drawProgress(g->WFOCycle, kProgressBlue);
    } else {
      links.setProgressRange(0, std::max(g->NumTrainCycles, 1));
      links.drawProgress(g->TrainCycle, kProgressBlue);
    }
    return;
  }
  // A non-empty info text wins over the phase names, and the return figure comes last.
  if (g->InfoText && g->InfoText[0])
    links.setResultText(g->InfoText);
  else if (g->TrainPhase & engine::kPhaseAnyFactors)
    links.setResultText("Factors");
  else if (g->TrainPhase & engine::kPhaseRuleTraining)
    links.setResultText("Rules");
  else
    links.setResultText(resultText());
  updateProgressBar(1);
}

namespace {

// Without a name the image is called after the log file, with "_s" added in bar-plot mode. A given
// name gets the extension unless it already contains ".png" somewhere.
void makeChart(const char* name, bool announce) {
  std::string image = name ? name : "";
  if (image.empty())
    image = runLinks().logFileName() + (barPlotMode() ? "_s.png" : ".png");
  else if (image.find(".png") == std::string::npos)
    image += ".png";
  if (announce) engine::printMessage(engine::kPrintWindow, "\nChart...");
  syncAssetSelector();
  // The viewer opens only when the chart ended up as an image rather than in the chart window.
  if (plotChart(image.c_str()) && lastChartWasImage()) openChartViewer(image);
}

}  // namespace

void showChart(const char* name) { makeChart(name, true); }

void refreshChart() { makeChart("", false); }

void prepareChart() { platform::prepareChartText(); }

// Both forms end the bars, but null also sets the stop status, while a text, even an empty one,
// sets the stop-bars data flag instead.
void quit(const char* text) {
  g->RunState |= engine::kRunEndOfBars;
  if (g->OptionFlags & engine::kOptDiagnostics)
    engine::printMessage(engine::kPrintDiagOnly, "\nquit(%s)", text ? text : "");
  if (!text) {
    g->StatusFlags |= engine::kStatusStop;
    text = "Quit";
  } else {
    g->DataFlags |= engine::kDataStopBars;
  }
  runLinks().setQuitText(text);
}

void assetSwitch(const char* name) {
  if (name && name[0]) runLinks().selectAsset(name);
}

// Returns null and leaves the selector unchanged when there is no current asset or it has no name.
engine::AssetRecord* syncAssetSelector() {
  const std::string name = runLinks().currentAssetName();
  if (!g->CurrentAsset || name.empty()) return nullptr;
  runLinks().selectAsset(name);
  return g->CurrentAsset;
}

// The result lies in a buffer from nextTempString, cut to its size, so callers must not free it.
const char* reportDateText(int bar) {
  char* out = nextTempString();
  snprintf(out, kTempStringSize, "%s", engine::calendarText(kDateFormat, runLinks().barTime(bar)).c_str());
  return out;
}

// Covers a run without bars; otherwise `bar` is passed on unchecked, so the caller keeps it in
// range.
const char* barDateText(int bar) {
  if (!g->BarTimes || g->NumBars <= 0) {
    char* out = nextTempString();
    snprintf(out, kTempStringSize, "no bars");
    return out;
  }
  return reportDateText(bar);
}

}  // namespace analysis
