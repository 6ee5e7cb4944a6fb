// The process-wide GlobalState, its defaults and its two resets, and the
// strategy's entry points (entry_points.h). Owns the engine text buffers and
// the zeroed stand-in records that the record points to while nothing real is
// selected. GUI thread only.
#include "engine/state/global_state.h"

#include <cstring>

#include "engine/assets/asset_map.h"
#include "engine/state/entry_points.h"
#include "engine/state/state_sources.h"

namespace engine {

// Holds one static record that the engine reaches through g, and brings it to a known state at two
// depths. The global reset wipes the record, points it to the static buffers here and to the texts
// of the state sources, runs the cycle reset and then adds the chart and session defaults. The
// cycle reset also works alone: it renews counters and script settings but leaves the buffers, the
// chart settings and the cycle numbers, apart from a zero TrainCycle in training.
GlobalState globalState;
GlobalState* g = &globalState;

EntryPoints entryPoints;

namespace {

// Sizes of the stand-in records that the resets point the record to.
constexpr size_t kComponentStatusSize = 616;
constexpr size_t kTradeRecordSize = 276;
constexpr size_t kContractEntrySize = 40;
constexpr size_t kComboRecordSize = 32;
// The Monte Carlo result is read as 20 quantiles (the median at +72), so the
// stand-in holds all 20 rather than a single word.
constexpr size_t kQuantileCount = 20;
constexpr size_t kHistorySuffixSize = 16;
constexpr size_t kSelectedAssetSize = 64;
constexpr size_t kScratchTextSize = 1024;

char parameterText[kEngineTextSize];
char factorText[kEngineTextSize];
char ruleText[kEngineTextSize];
char extraText[kEngineTextSize];

alignas(8) unsigned char dummyStatus[kComponentStatusSize];
alignas(8) unsigned char dummyTrade[kTradeRecordSize];
alignas(8) unsigned char dummyContract[kContractEntrySize];
alignas(8) unsigned char dummyCombo[kComboRecordSize];
double dummyQuantiles[kQuantileCount];
char historySuffix[kHistorySuffixSize];
char selectedAsset[kSelectedAssetSize];
char scratchText[kScratchTextSize];
char emptyText[1] = "";

// Kept outside the record so that it survives the wipe. A table set after a global reset reaches
// the record only at the next one.
RuntimeFunctionTable* functionTable = nullptr;


bool isEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The fields that a global reset with keep carries over.
struct KeptFields {
  uint32_t runState;
  int32_t totalCycle;
  double sessionStart;
  int32_t maxBars, firstBar, numBars;
  BarTimeRecord* barTimes;
  float* equityCurve;
  double* profitCurve;
  double* drawdownCurve;
  int32_t rSession;
  int32_t assetCount;
  int32_t historyStride;
  uint32_t statusKept;
};

// The values are matched to KeptFields by position, so a new field needs the same place here as in
// the struct, and a line in restoreKept.
KeptFields saveKept(const GlobalState& s) {
  return {s.RunState,    s.TotalCycle,    s.SessionStart,  s.MaxBars,
          s.FirstBar,    s.NumBars,       s.BarTimes,      s.EquityCurve,
          s.ProfitCurve, s.DrawdownCurve, s.RSession,      s.AssetCount,
          s.HistoryStride, s.StatusFlags & kStatusKept};
}

// RunState is replaced whole, which drops the flags that the cycle reset has just set unless they
// were saved too. The status bits are added to those already there.
void restoreKept(GlobalState& s, const KeptFields& k) {
  s.RunState = k.runState;
  s.TotalCycle = k.totalCycle;
  s.SessionStart = k.sessionStart;
  s.MaxBars = k.maxBars;
  s.FirstBar = k.firstBar;
  s.NumBars = k.numBars;
  s.BarTimes = k.barTimes;
  s.EquityCurve = k.equityCurve;
  s.ProfitCurve = k.profitCurve;
  s.DrawdownCurve = k.drawdownCurve;
  s.RSession = k.rSession;
  s.AssetCount = k.assetCount;
  s.HistoryStride = k.historyStride;
  s.StatusFlags |= k.statusKept;
}

// Step 3 of the global reset: the pointers into engine buffers and the main
// window's texts.
void setPointers(GlobalState& s, const StateSources& src) {
  s.FunctionTable = functionTable;
  s.WindowHandle = src.activeWindow();
  // A terminator in the first byte is enough to empty a text; the bytes behind it stay, and
  // extraText is not touched.
  parameterText[0] = factorText[0] = ruleText[0] = '\0';
  s.ParameterText = parameterText;
  s.FactorText = factorText;
  s.RuleText = ruleText;
  s.ExtraText = extraText;
  s.AlgoName = emptyText;
  s.AccountText = src.accountText();
  s.PythonPathText = src.pythonPath();
  s.AssetListName = src.selectedAssetList();
  s.AssetNames = src.assetNameArray();
  s.RTermPathText = src.rTermPath();
  s.BrokerText = src.brokerText();
  std::memset(dummyStatus, 0, sizeof dummyStatus);
  s.LongStatus = s.ShortStatus = reinterpret_cast<ComponentStatus*>(dummyStatus);
  std::memset(dummyQuantiles, 0, sizeof dummyQuantiles);
  s.DrawdownQuantiles = dummyQuantiles;
  scratchText[0] = '\0';
  s.OrphanText = scratchText;
  const char* asset = src.selectedAssetName();
  std::memset(selectedAsset, 0, sizeof selectedAsset);
  // Copied, unlike the account and broker texts, so the name stays when the source's text changes.
  // At most 63 characters fit; the memset before supplies the terminator.
  if (asset) std::strncpy(selectedAsset, asset, sizeof selectedAsset - 1);
  s.SelectedAsset = selectedAsset;
  std::memset(dummyContract, 0, sizeof dummyContract);
  s.CurrentContract = reinterpret_cast<ContractEntry*>(dummyContract);
  std::memset(dummyCombo, 0, sizeof dummyCombo);
  s.CurrentCombo = reinterpret_cast<ComboRecord*>(dummyCombo);
  std::memset(historySuffix, 0, sizeof historySuffix);
  s.HistorySuffix = historySuffix;
}

void setChartDefaults(GlobalState& s) {
  s.reserved1632 = 0;
  s.PlotScale = 5;
  s.PlotWidth = 2048;
  s.PlotHeight1 = 480;
  s.PlotHeight2 = 160;
  s.ColorDown = 0x222222;
  s.ColorUp = 0xCCCCCC;
  s.reserved1636 = 0x1000000;
  s.ColorEquity = 0xA0B0D0;
  s.ColorDD = 0xFF3333;
  s.ColorWin = 0x33FF33;
  s.ColorLoss = 0xFF3333;
  s.ParChartColors[0] = 0xDD0000;
  s.ParChartColors[1] = 0x4444FF;
  s.ParChartColors[2] = 0x333366;
  const uint32_t panel[6] = {0xE0E0E0, 0xE6B8B7, 0xFCFDFF, 0xC8D8E8, 0xFF1010, 0x808080};
  // The length is that of the six source colours, so PanelColors must have room for 24 bytes.
  std::memcpy(s.PanelColors, panel, sizeof panel);
}

// Must run after the cycle reset, which sets TradeMode to 1 and would undo the 0 chosen here. An
// account value of 1 sets only the mode flag, 2 only clears TradeMode, and 3 does both.
void setSessionDefaults(GlobalState& s, const StateSources& src) {
  const int nfa = src.accountNfa();
  if (nfa & 2) s.TradeMode = 0;
  if (nfa == 1 || nfa > 2) s.ModeFlags |= kModeNfa;
  s.StatusSaveMode = 263;
  const int core = src.commandLineCore();
  s.CoreNumber = core > 1 ? core : 1;
  const int cycle = src.commandLineCycle();
  // Only 0 means not given: a negative cycle number is kept, while a core number below 1 becomes
  // 1.
  s.TotalCycle = cycle != 0 ? cycle : 1;
  s.StartWeek = 72300;
  s.EndWeek = 52000;
  s.StartMarket = 930;
  s.EndMarket = 1600;
  s.SeriesFactor = 1;
  s.MarketMinutes = 360;
  s.EdgeWeight = 0.8;
  s.EdgeWeight2 = 0.9;
  s.MonteCarloRuns = 200;
  s.BarZone = 24;
  s.DownloadRetries = 2;
  s.HistoryRequestSize = 300;
  s.AccountSymbol = '$';
}

// Step 3 of the cycle reset: the account and trade counters.
void zeroCycleCounters(GlobalState& s) {
  s.MaxOpenTrades = 0;
  s.WinStreak = 0;
  s.LossStreak = 0;
  s.ProfitPeak = s.EquityPeak = s.EquityLow = 0.0;
  s.MarginSum = s.RiskTotal = 0.0;
  s.WinValue = s.LossValue = s.Balance = s.Equity = 0.0;
  s.ActiveTradeCount = s.OpenShortCount = s.OpenLongCount = 0;
  s.WinningOpenCount = s.LosingOpenCount = s.SecuredWinCount = 0;
}

// Step 4 of the cycle reset: the script settings.
void setCycleSettings(GlobalState& s) {
  s.Slippage = 5.0;
  s.RoundStep = 0.1;
  s.EntryBars = 1;
  s.ExitBars = 0;
  s.TrailSlope = 100.0;
  s.TrailPercent = 100.0;
  s.TrailStep = 0.0;
  s.FitWeightRatio = 1.0;
  s.Lots = 1.0;
  s.Margin = 1e-8;
  s.Risk = s.TakeProfit = s.Trail = s.Stop = 0.0;
  s.WeekendMode = 2;
  s.FuzzyLevel = 0.5;
  s.ReportScale = 1.0;
  s.TradeMode = 1;
  s.FillMode = 1;
  s.StopFactor = 1.5;
  s.PoolStop = 0.25;
  s.SpreadFactor = 1.0;
  s.reserved1708 = 60;
  s.UnstablePeriod = 40;
  s.LookBack = 80;
  s.TimeFrame = 1;
  s.FrameFactor = 1;
  s.SampleCycles = 1;
  s.NumTrainCycles = 1;
}

// Counters at 0 and at 1 both count as the first cycle; a single one at 2, such as WFOCycle, makes
// the answer false.
bool allCyclesAtMostOne(const GlobalState& s) {
  return s.ParCycle <= 1 && s.StepCycle <= 1 && s.TotalCycle <= 1 && s.WFOCycle <= 1 &&
         s.SampleCycle <= 1 && s.TrainCycle <= 1;
}

}  // namespace

ContractEntry* emptyContract() { return reinterpret_cast<ContractEntry*>(dummyContract); }

void setFunctionTable(RuntimeFunctionTable* table) { functionTable = table; }

void resetCycleDefaults() {
  GlobalState& s = globalState;
  const StateSources& src = stateSources();
  // Script and asset are looked up only while unset, so a cycle reset keeps the current ones.
  // After the global wipe both are unset and come from the sources.
  if (isEmpty(s.ScriptName)) s.ScriptName = src.scriptName();
  if (s.CurrentAsset == nullptr) {
    const char* asset = src.selectedAssetName();
    if (!isEmpty(asset)) s.CurrentAsset = src.findAsset(asset);
  }
  std::memset(dummyTrade, 0, sizeof dummyTrade);
  s.CurrentTrade = reinterpret_cast<TradeRecord*>(dummyTrade);
  std::memset(&s.Stats, 0, sizeof s.Stats);
  // The current contract is cleared by pointing it back to the zeroed stand-in;
  // a contract of an asset's chain is never overwritten.
  std::memset(dummyContract, 0, sizeof dummyContract);
  s.CurrentContract = reinterpret_cast<ContractEntry*>(dummyContract);
  zeroCycleCounters(s);
  setCycleSettings(s);
  // Has to precede the first-cycle check below, which still accepts the 1 set here.
  if ((s.RunState & kRunTrain) && s.TrainCycle == 0) s.TrainCycle = 1;
  s.BarOffset = -1;
  s.OutlierRatio = 2.0;
  s.PollPeriod = 249;
  s.TockInterval = 60000;
  s.BarPeriod = 60.0;
  s.SkipPeriod = 120;
  s.ExpiryTime = 1200;
  s.HistoryTimeShift = 0.0f;
  s.BarsSetting = 0;
  s.CurrentBar = 0;
  s.BarRangeSum = 0.0;  // the report's mean bar range is that of the cycle's bars
  s.BarRangeBars = 0;
  s.RunState |= kRunActive | kRunSetup;
  if (allCyclesAtMostOne(s) && s.TrainPhase == 0) s.RunState |= kRunFirstCycle;
  // Clears the end marks of the cycle before, among them the one walkForwardStep sets after its
  // last window.
  s.RunState &= ~(kRunQuit | kRunEndOfBars);
  s.StatusFlags &= ~kStatusLastBar;
  s.OptionFlags = src.diagnostics() ? 1 | kOptDiagnostics : 1;
  s.FitWeightScale = 1.0;
  s.FitWeight = 1.0f;
}

// The kept fields must be saved before the wipe and restored last, because the steps between write
// RunState, TotalCycle and StatusFlags.
void initGlobalState(int keep) {
  GlobalState& s = globalState;
  const StateSources& src = stateSources();
  const KeptFields kept = saveKept(s);
  std::memset(&s, 0, sizeof s);
  setPointers(s, src);
  resetCycleDefaults();
  setChartDefaults(s);
  setSessionDefaults(s, src);
  if (keep) restoreKept(s, kept);
  // Uses the restored MaxBars. Without keep the curve pointers are null after the wipe and nothing
  // is cleared; with keep the buffers stay and only their contents become zero.
  const size_t bars = s.MaxBars > 0 ? static_cast<size_t>(s.MaxBars) : 0;
  if (s.ProfitCurve) std::memset(s.ProfitCurve, 0, bars * sizeof(double));
  if (s.DrawdownCurve) std::memset(s.DrawdownCurve, 0, bars * sizeof(double));
}

}  // namespace engine
