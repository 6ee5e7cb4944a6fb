// The status line of a run.
#include "analysis/status_info.h"

#include <cstdio>
#include <string>

#include "analysis/run_links.h"
#include "analysis/number_format.h"
#include "engine/run/global_state.h"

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

std::string testLine() {
  char line[512];
  int len = 0;
  if (g->SampleCycles > 1) len = snprintf(line, sizeof line, "%i: ", g->SampleCycle);
  const PerformanceStats& s = g->Stats;
  if (g->ActiveTradeCount == 0 && s.WinCount == 0 && s.LossCount == 0) {
    snprintf(line + len, sizeof line - len, "%06i", g->CurrentBar);
  } else if (g->OptionFlags & 0x8) {  // the engine option that selects the balance form
    if (g->CurrentBar > 0) len += snprintf(line + len, sizeof line - len, "%06i: ", g->CurrentBar);
    snprintf(line + len, sizeof line - len, "%s %i/%i (%i/%i)", formatSignedAmount(g->Balance),
             s.WinCount, s.LossCount, g->OpenLongCount + g->OpenShortCount, g->PendingCount);
  } else {
    snprintf(line + len, sizeof line - len, "%s %s %i/%i", formatAmount(g->Balance),
             formatSignedAmount(g->WinValue - g->LossValue), s.WinCount + g->WinningOpenCount,
             s.LossCount + g->LosingOpenCount);
  }
  return line;
}

}  // namespace

void statusInfoText() {
  if (g->NumTotalCycles > 1 || engine::isTrainRun()) return;
  if (g->InfoText && g->InfoText[0]) {
    runLinks().setResultText(g->InfoText);
    return;
  }
  runLinks().setResultText(engine::isTradeRun() ? liveLine() : testLine());
}

}  // namespace analysis
