// The portfolio analysis: optimal f per component, the compression of the OptF
// values to the OptF ratio setting, and the table that the performance report
// prints and the factor files store. Each component's OptF goes into its
// Factor field (and its partner's PartnerFactor), where the next run's factor
// lookup expects it; the rows are named by component keys for that reason.
// GUI thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"

namespace engine {

namespace {

constexpr double kMaxOptF = 0.999;
constexpr int kMaxCycleMarks = 32;

// Parameter or rule training: no table (the factor phase writes it to its file).
bool inParameterOrRuleTraining() {
  return isTrainRun() && (g->RunState & (kRunTrainRules | kRunTrainParameters));
}
int wfoCycles() { return std::abs(g->NumWFOCycles); }

bool diagnosticsOn() { return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics); }

std::string format(const char* fmt, double value) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, value);
  return text;
}

// The OptF of one record, stored in its Factor and its partner's PartnerFactor.
void storeOptF(ComponentStatus& s, double optF) {
  s.Factor = optF;
  if (s.Partner) s.Partner->PartnerFactor = optF;
}

// Brings max/min of the positive values to the ratio r, keeping their mean.
void compressOptF(const std::vector<ComponentStatus*>& done, double sum, double lo, double hi) {
  const double r = g->OptFRatio;
  const size_t n = done.size();
  if (n <= 3 || lo <= 0 || r <= 1 || hi / lo <= r) return;
  const double m = sum / n;
  const double a = (1 - r) * m / (lo * r - hi + (1 - r) * m);
  const double b = (1 - a) * m;
  for (ComponentStatus* s : done) storeOptF(*s, a * s->Factor + b);
}

// OptF of every record not yet done in this run.
void computeOptF() {
  std::vector<ComponentStatus*> positive;
  double sum = 0, lo = 0, hi = 0;
  for (auto& entry : componentMap()) {
    ComponentStatus& s = entry.second;
    if (s.Flags & kComponentOptFDone) continue;
    const bool isShort = (s.Flags & kComponentShort) != 0;
    if (isShort || s.WinCount + s.LossCount > 0)
      storeOptF(s, std::min(optimalF(&s, nullptr, s.LargestLossPerLot), kMaxOptF));
    s.Flags |= kComponentOptFDone;
    if ((isShort || s.WinCount + s.LossCount > 0) && s.Factor > 0) {
      lo = positive.empty() ? s.Factor : std::min(lo, s.Factor);
      hi = positive.empty() ? s.Factor : std::max(hi, s.Factor);
      sum += s.Factor;
      positive.push_back(&s);
    }
  }
  compressOptF(positive, sum, lo, hi);
}

std::string tableHeader() {
  std::string text = "\nPortfolio analysis  OptF  ProF  Win/Loss";
  text += isTradeRun() ? "  Result" : "  Wgt%";
  if (wfoCycles() > 1 && !isTradeRun()) text += "  Cycles";
  return text + "\n\n";
}

// Key filters of the summary rows: an asset's keys start with "asset:", an
// algorithm's keys hold ":algo:".
std::string assetFilter(const std::string& asset) { return asset + ":"; }
std::string algoFilter(const std::string& algo) { return ":" + algo + ":"; }

// The summary rows of one name set, with the key filter built by filterOf.
void summaryRows(const std::set<std::string>& names, std::string (*filterOf)(const std::string&),
                 const PortfolioSink& sink, int testCycles) {
  if (names.size() <= 1) return;
  for (const std::string& name : names) {
    const ComponentStatus* sum = sumComponentStatus(filterOf(name).c_str());
    sink(formatAnalysisRow((name + ": avg").c_str(), sum, nullptr, testCycles).c_str());
  }
}

// The rows of every component pair, visited from its short-side record.
void componentRows(const PortfolioSink& sink, int testCycles) {
  const bool shortTrades = (g->RunState & kRunShortTrades) != 0;
  for (auto& entry : componentMap()) {
    ComponentStatus* s = &entry.second;
    ComponentStatus* l = s->Partner;
    if (!(s->Flags & kComponentShort) || !l || (l->Flags & kComponentShort)) continue;
    if (l->WinCount + l->LossCount + s->WinCount + s->LossCount <= 0) continue;
    if (std::strncmp(s->AlgoName, "NET", sizeof s->AlgoName) == 0) continue;
    if (!shortTrades) {
      sink(formatAnalysisRow(statusKey(l), l, s, testCycles).c_str());
      continue;
    }
    sink(formatAnalysisRow(statusKey(s), s, l, testCycles).c_str());
    sink(formatAnalysisRow(statusKey(l), l, nullptr, testCycles).c_str());
    sink(formatAnalysisRow(statusKey(s), s, nullptr, testCycles).c_str());
  }
}

}  // namespace

double optimalF(const ComponentStatus* c, const ComponentStatus* p, double maxLossPerLot) {
  if (!c && !p) {
    if (!(g->Stats.GrossWin > g->Stats.GrossLoss)) return 0;
  } else if (!p || !c) {
    const ComponentStatus* one = c ? c : p;
    if (!(one->WinSum > one->LossSum)) return 0;
  } else if (!(c->WinSum + p->WinSum > c->LossSum + p->LossSum)) {
    return 0;
  }
  if (maxLossPerLot == 0) return 1;
  double best = 0, bestF = 0, marginCost = 0;
  for (int step = 1; step <= 1000; ++step) {
    const double f = step * 0.001;
    double twr = 1;
    for (const TradeRecord* t : allTrades()) {
      if ((c || p) && !(t->Component && (t->Component == c || t->Component == p))) continue;
      if (t->Lots <= 0) continue;
      const float perLot = t->Profit / t->Lots;
      twr *= 1 + f * perLot / maxLossPerLot;
      if (t->Component && t->Component->Asset) marginCost = t->Component->Asset->MarginCost;
    }
    if (step == 1 || twr > best) {
      best = twr;
      bestF = f;
    } else if (twr < best) {
      return bestF * marginCost / maxLossPerLot;
    }
  }
  return 1.0 * marginCost / maxLossPerLot;
}

void padText(std::string& text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
}

std::string formatAnalysisRow(const char* name, const ComponentStatus* r, const ComponentStatus* p,
                              int testCycles) {
  std::string row = name ? name : "";
  if (p && row.size() >= 2 && row.compare(row.size() - 2, 2, ":S") == 0) row.resize(row.size() - 2);
  padText(row, 20);
  char text[64];
  std::snprintf(text, sizeof text, ".%03i  ", static_cast<int>(r->Factor * 1000));
  row += text;
  const double win = r->WinSum + (p ? p->WinSum : 0);
  const double loss = r->LossSum + (p ? p->LossSum : 0);
  if (loss > 0)
    row += format("%1.2f", win / loss);
  else
    row += win > 0 ? "++++" : "----";
  std::snprintf(text, sizeof text, "  %3i/%i", r->WinCount + (p ? p->WinCount : 0),
                r->LossCount + (p ? p->LossCount : 0));
  row += text;
  padText(row, 40);
  if (isTradeRun()) {
    row += format(" %+5.0f ", win - loss);
  } else {
    const double total = g->Stats.GrossWin - g->Stats.GrossLoss;
    row += format(" %5.1f", total != 0 ? (win - loss) * 100 / total : 0.0);
  }
  if (!inParameterOrRuleTraining() && wfoCycles() > 1 && !isTradeRun()) {
    padText(row, 47);
    row += ' ';
    const uint32_t wins = r->WinMarks | (p ? p->WinMarks : 0);
    const uint32_t losses = r->LossMarks | (p ? p->LossMarks : 0);
    const int cycles = std::min(testCycles, kMaxCycleMarks);
    for (int i = 0; i < cycles; ++i) {
      const bool w = (wins >> i) & 1, l = (losses >> i) & 1;
      row += w && l ? 'X' : w ? '/' : l ? '\\' : '.';
    }
  }
  return row + "\n";
}

int runTestCycles() { return std::max(wfoCycles() - 1, 0); }

void printPortfolioAnalysis(const PortfolioSink& sink, int testCycles) {
  if (diagnosticsOn()) printMessage(kPrintDiagOnly, "\nPortfolio");
  if (!isTradeRun() && (isTrainRun() || g->Capital == 0)) computeOptF();
  if (inParameterOrRuleTraining() || !sink) return;
  sink(tableHeader().c_str());
  summaryRows(componentAssetNames(), assetFilter, sink, testCycles);
  summaryRows(componentAlgoNames(), algoFilter, sink, testCycles);
  componentRows(sink, testCycles);
}

std::string portfolioAnalysisText(int testCycles) {
  std::string text;
  printPortfolioAnalysis([&text](const char* piece) { text += piece; }, testCycles);
  return text;
}

}  // namespace engine
