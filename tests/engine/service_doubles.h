// Recording test doubles of the engine's pure service interfaces: analysis,
// state sources, asset services, the asset facts, the trade texts and the
// trade parts (the
// broker host's is tests/engine/broker/recording_broker.h). Each call is kept by its method name in
// `calls`, in order; the answers are neutral (no text, no value, nothing
// selected), except where the engine's own code answers: the asset map's
// lookup and name list, the script's `bar` function, the trade engine's quote
// checks, the current asset, the run mode's session name, and the facts of
// assets and components (names and market zones from their records). Settable fields
// give a test the window's texts or settings it needs. A test derives from a
// double to see or steer a few calls; the rest stay recorded and neutral.
//
// Every test binary that links the engine gets the analysis, asset, facts,
// trade-text, trade-part and broker doubles installed in each empty slot of the service record before each test
// (service_doubles.cpp), with the run parts and a compiler that compiles
// nothing. The state sources slot gets the window's sources, read through
// the test's window port (its double), since a run's selections come from
// the window; a test that wants the recording state sources installs them.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_services.h"
#include "engine/state/analysis_services.h"
#include "engine/state/compiler_services.h"
#include "engine/state/global_state.h"
#include "engine/run/engine_run_parts.h"
#include "engine/state/run_parts.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_services.h"
#include "tests/engine/broker/recording_broker.h"

namespace service_doubles {

// Names of the calls made, in order (static texts).
using CallList = std::vector<const char*>;

class RecordingAnalysis : public engine::AnalysisServices {
 public:
  CallList calls;

  void computeCycleStatistics(int, engine::PerformanceStats&) override { note("computeCycleStatistics"); }
  void addCycleStatistics(engine::PerformanceStats&, const engine::PerformanceStats&) override {
    note("addCycleStatistics");
  }
  float annualReturnOnCapital(const engine::PerformanceStats&, double) override {
    note("annualReturnOnCapital");
    return 0;
  }
  double drawdownEstimate(const engine::PerformanceStats&, double) override {
    note("drawdownEstimate");
    return 0;
  }
  void monteCarloAnalysis(const double*, double*) override { note("monteCarloAnalysis"); }
  void analyseDrawdown() override { note("analyseDrawdown"); }
  void printSummary(const engine::PerformanceStats&) override { note("printSummary"); }
  void writePerformanceReport() override { note("writePerformanceReport"); }
  void writeStatusPage(const char*) override { note("writeStatusPage"); }
  void writeFinalStatusPage() override { note("writeFinalStatusPage"); }
  void refreshStatusOutput() override { note("refreshStatusOutput"); }
  void statusInfoText() override { note("statusInfoText"); }
  void showRunProgress() override { note("showRunProgress"); }
  void updateProgressBar(int) override { note("updateProgressBar"); }
  void printBarLine() override { note("printBarLine"); }
  bool barLineShowsStatus() override {
    note("barLineShowsStatus");
    return true;
  }
  // The two calls it stands for, as the bar loop would make them.
  void statusAndBarLine() override {
    note("statusAndBarLine");
    if (barLineShowsStatus()) statusInfoText();
    printBarLine();
  }
  void printDateSeparator() override { note("printDateSeparator"); }
  void printOpenTrades() override { note("printOpenTrades"); }
  void printPoolSummary() override { note("printPoolSummary"); }
  const char* reportAssetName() override {
    note("reportAssetName");
    return "";
  }
  // Known from the run mode alone: "Trade" while trading, else "Test".
  const char* sessionModeName() override {
    note("sessionModeName");
    return engine::isTradeRun() ? "Trade" : "Test";
  }
  void resetPlots() override { note("resetPlots"); }
  void forgetLastRunOutput() override { note("forgetLastRunOutput"); }
  void freePlotBuffers() override { note("freePlotBuffers"); }
  void exportPlotCsv() override { note("exportPlotCsv"); }
  void showChart(const char*) override { note("showChart"); }
  void prepareChart() override { note("prepareChart"); }
  void resetCycleState() override { note("resetCycleState"); }
  void resetOptimizeCounters() override { note("resetOptimizeCounters"); }
  void resetParameterTable() override { note("resetParameterTable"); }
  void readDialogSliders() override { note("readDialogSliders"); }
  // The bar loop's steps reach this double's methods.
  engine::AnalysisBarSteps barSteps() override { return engine::analysisStepsThroughRecord(); }
  void writeDialogSlider(int) override { note("writeDialogSlider"); }
  void storeStepResult() override { note("storeStepResult"); }
  void selectBestParameter() override { note("selectBestParameter"); }
  int SimStoreBestParams(char*, uint32_t) override {
    note("SimStoreBestParams");
    return 0;
  }
  void loadParameters() override { note("loadParameters"); }
  void loadRules() override { note("loadRules"); }
  int readTrainingFile(char*, int, long*, const char*) override {
    note("readTrainingFile");
    return -1;
  }
  void writeTrainingPage() override { note("writeTrainingPage"); }
  void prepareTrainingPage() override { note("prepareTrainingPage"); }
  void startCoreProcess(int, int) override { note("startCoreProcess"); }
  // No hand-off: the run goes on in this process.
  int startCoreProcesses() override {
    note("startCoreProcesses");
    return 1;
  }
  double* allocSignalBuffer(int) override {
    note("allocSignalBuffer");
    return nullptr;
  }
  void releaseSignalBuffer(double*) override { note("releaseSignalBuffer"); }
  const double* adviseSignals() override {
    note("adviseSignals");
    return nullptr;
  }
  void freeSignalBuffers() override { note("freeSignalBuffers"); }
  void exportTrainingSamples(double*, engine::ComponentStatus*, double) override {
    note("exportTrainingSamples");
  }
  void writeTrainedRules(char*, uint32_t) override { note("writeTrainedRules"); }
  const char* cycleDataFileName(const char*) override {
    note("cycleDataFileName");
    return "";
  }
  const char* mlDataFileName() override {
    note("mlDataFileName");
    return "";
  }
  // The engine's current asset; the double has no asset box to select in.
  engine::AssetRecord* syncAssetSelector() override {
    note("syncAssetSelector");
    return engine::g->CurrentAsset;
  }
  char* nextTempString() override {
    note("nextTempString");
    scratch_[0] = '\0';
    return scratch_;
  }
  const char* formatPrice(double, int) override { return text("formatPrice"); }
  const char* barDateText(int) override { return text("barDateText"); }
  const char* sftoa(double, int) override { return text("sftoa"); }
  const char* formatNumber(double) override { return text("formatNumber"); }
  const char* formatAmount(double) override { return text("formatAmount"); }
  const char* formatSignedAmount(double) override { return text("formatSignedAmount"); }
  const char* formatMoney(double) override { return text("formatMoney"); }
  const char* formatDuration(int) override { return text("formatDuration"); }

 protected:
  void note(const char* name) { calls.push_back(name); }

 private:
  const char* text(const char* name) {
    note(name);
    return "";
  }
  char scratch_[512] = {};
};

class RecordingStateSources : public engine::StateSources {
 public:
  // What a window would show; empty by default, as at a start without one.
  std::string script, asset, assetList, account, broker, rTerm, python, command, web;
  int nfa = 0, core = 0, cycle = 0;
  bool diagnosticsSwitch = false;
  mutable CallList calls;

  const char* scriptName() const override { return text("scriptName", script); }
  const char* selectedAssetName() const override { return text("selectedAssetName", asset); }
  const char* selectedAssetList() const override { return text("selectedAssetList", assetList); }
  const char* accountText() const override { return text("accountText", account); }
  const char* brokerText() const override { return text("brokerText", broker); }
  const char* rTermPath() const override { return text("rTermPath", rTerm); }
  const char* pythonPath() const override { return text("pythonPath", python); }
  const char* commandText() const override { return text("commandText", command); }
  const char* webFolder() const override { return text("webFolder", web); }
  // The engine's asset map answers the name list and the lookup.
  void* assetNameArray() const override {
    note("assetNameArray");
    return engine::assetNameList();
  }
  int accountNfa() const override { return number("accountNfa", nfa); }
  int commandLineCore() const override { return number("commandLineCore", core); }
  int commandLineCycle() const override { return number("commandLineCycle", cycle); }
  bool diagnostics() const override {
    note("diagnostics");
    return diagnosticsSwitch;
  }
  void* activeWindow() const override {
    note("activeWindow");
    return nullptr;
  }
  engine::AssetRecord* findAsset(const char* name) const override {
    note("findAsset");
    return engine::findAsset(name);
  }

 protected:
  void note(const char* name) const { calls.push_back(name); }

 private:
  const char* text(const char* name, const std::string& value) const {
    note(name);
    return value.c_str();
  }
  int number(const char* name, int value) const {
    note(name);
    return value;
  }
};

class RecordingAssetServices : public engine::AssetServices {
 public:
  // Settings a test may give, as the window's settings would.
  std::string assetList = "AssetsFix", priceSource, history = "History", script, account;
  bool comma = false;
  mutable CallList calls;

  std::string defaultAssetList() const override { return text("defaultAssetList", assetList); }
  std::string accountPriceSource() const override { return text("accountPriceSource", priceSource); }
  std::string historyFolder() const override { return text("historyFolder", history); }
  bool commaSetting() const override {
    note("commaSetting");
    return comma;
  }
  void assetBoxReset() override { note("assetBoxReset"); }
  void assetBoxAdd(const std::string&) override { note("assetBoxAdd"); }
  bool assetBoxHas(const std::string&) const override {
    note("assetBoxHas");
    return false;
  }
  bool assetBoxSelect(const std::string&) override {
    note("assetBoxSelect");
    return false;
  }
  std::string assetBoxFirst() const override { return text("assetBoxFirst", std::string()); }
  void setSelectedAsset(const std::string&) override { note("setSelectedAsset"); }
  std::string scriptPath() const override { return text("scriptPath", script); }
  void markPricesChanged() override { note("markPricesChanged"); }
  std::string selectFile(const std::string&, const std::string&) override {
    note("selectFile");
    return "";
  }
  void setProgressRange(int, int) override { note("setProgressRange"); }
  void drawProgress(int) override { note("drawProgress"); }
  void refreshWindow() override { note("refreshWindow"); }
  bool pumpStopped() override {
    note("pumpStopped");
    return false;
  }
  void setPriceFlow(bool) override { note("setPriceFlow"); }
  void setPriceText(const std::string&) override { note("setPriceText"); }
  std::string runAccount() const override { return text("runAccount", account); }
  int historySourceCode(const char*) override {
    note("historySourceCode");
    return 0;
  }
  int webQuote(const char*, int, double*, double*, double*, double*) override {
    note("webQuote");
    return 0;
  }
  // The engine's own: the script's `bar` function and the quote checks.
  bool hasBarFunction() const override {
    note("hasBarFunction");
    return engine::hasScriptBarFunction();
  }
  int callBarFunction(double* open, double* high, double* low, double* close, double* mean,
                      double barTime, double time) override {
    note("callBarFunction");
    return engine::callScriptBarFunction(open, high, low, close, mean, barTime, time);
  }
  void checkTradesAtQuote(double time) override {
    note("checkTradesAtQuote");
    engine::checkTradesAtQuote(time);
  }
  void markTradesAtQuote() override {
    note("markTradesAtQuote");
    engine::markTradesAtQuote();
  }

 protected:
  void note(const char* name) const { calls.push_back(name); }

 private:
  std::string text(const char* name, const std::string& value) const {
    note(name);
    return value;
  }
};

// The engine's own facts (the asset's name and market zone, the current
// component's name), each call recorded.
class RecordingAssetFacts : public engine::ComponentFacts {
 public:
  mutable CallList calls;

  const char* assetName(const engine::AssetRecord* asset) const override {
    note("assetName");
    return ComponentFacts::assetName(asset);
  }
  int marketZone(const engine::AssetRecord* asset) const override {
    note("marketZone");
    return ComponentFacts::marketZone(asset);
  }
  const char* componentName() const override {
    note("componentName");
    return ComponentFacts::componentName();
  }

 protected:
  void note(const char* name) const { calls.push_back(name); }
};

// The trade engine's texts without the script library: a ring of its own for
// the temporary texts (counted, not listed: one per trade name), no contract
// symbol (""), and the decimal-comma conversion by the asset services'
// "Comma" setting.
class RecordingTradeServices : public engine::TradeServices {
 public:
  CallList calls;
  int tempTexts = 0;

  char* tempText() override {
    ++tempTexts;
    index_ = (index_ + 1) % kRing;
    return ring_[index_];
  }
  const char* contractText(const engine::TradeRecord*) override {
    note("contractText");
    return "";
  }
  char* csvToLocal(char* line) override {
    note("csvToLocal");
    if (!line || !engine::assetServices().commaSetting()) return line;
    for (char* p = line; *p; ++p) {
      if (*p == ',')
        *p = ';';
      else if (*p == '.')
        *p = ',';
    }
    return line;
  }

 protected:
  void note(const char* name) { calls.push_back(name); }

 private:
  static constexpr int kRing = 20;
  char ring_[kRing][kTextSize] = {};
  int index_ = 0;
};

// The engine's own run parts, with the script library's parts (TA-Lib, data
// sets, the control panel, keeping the computer awake) recorded and left
// undone.
class RecordingRunParts : public engine::EngineRunParts {
 public:
  CallList calls;

  void initTaLib() override { note("initTaLib"); }
  void allocTaBuffers() override { note("allocTaBuffers"); }
  void freeTaBuffers() override { note("freeTaBuffers"); }
  void shutdownTaLib() override { note("shutdownTaLib"); }
  void resetDataSets() override { note("resetDataSets"); }
  void freeDataSets() override { note("freeDataSets"); }
  void closeControlPanel() override { note("closeControlPanel"); }
  void keepAwake(bool) override { note("keepAwake"); }

 protected:
  void note(const char* name) { calls.push_back(name); }
};

// The engine's own trade parts (exits, trade functions, hedging); the contract
// code's four are recorded and answer "nothing" (no quote, no price, no legs,
// nothing sent).
class RecordingTradeParts : public engine::EngineTradeParts {
 public:
  CallList calls;

  double contractQuote(engine::ContractEntry*, double*, double*) override { return note("contractQuote"), 0; }
  double contractPrice(engine::ContractEntry*) override { return note("contractPrice"), 0; }
  int comboLegs() override { return note("comboLegs"), 0; }
  int exerciseAtBroker(engine::TradeRecord*) override { return note("exerciseAtBroker"), 0; }

 protected:
  void note(const char* name) { calls.push_back(name); }
};

// A compiler that compiles nothing: it keeps the host callbacks and the option
// word, reports through the message callback that there is no compiler, and
// gives no image.
class RecordingCompilerServices : public engine::CompilerServices {
 public:
  CallList calls;

  void SetHostCallbacks(const engine::HostCallbacks& c) override {
    note("SetHostCallbacks");
    callbacks_ = c;
  }
  int CompilerOption(int value) override {
    note("CompilerOption");
    if (value == 1) return option_;
    option_ = value;
    return value;
  }
  void SetDebugFlag(int) override { note("SetDebugFlag"); }
  void DefineSymbol(const char*, const char*) override { note("DefineSymbol"); }
  void ResetCompiler() override {
    note("ResetCompiler");
    option_ = 0;
  }
  void SetSourceName(const char*, int) override { note("SetSourceName"); }
  engine::ICodeText* CompileScript(const char*) override {
    note("CompileScript");
    if (callbacks_.onMessage) callbacks_.onMessage("\nError 063: Script compiler not available");
    return nullptr;
  }
  int LoadCompiledCode(engine::ICodeText*, engine::CodeImage**, uint32_t*) override {
    note("LoadCompiledCode");
    return 0;
  }
  // Several hundred per run: counted, not listed.
  int RegisterApiFunction(const char*, void*, int) override {
    ++registrations;
    return 1;
  }
  void** RegisterApiVariable(engine::CodeImage*, const char*) override {
    note("RegisterApiVariable");
    return nullptr;
  }
  int LinkImage(engine::CodeImage*) override {
    note("LinkImage");
    return 0;
  }
  void* FindExport(engine::CodeImage*, const char*) override {
    note("FindExport");
    return nullptr;
  }
  int FindFunctionAt(engine::CodeImage*, uintptr_t, const char**) override {
    note("FindFunctionAt");
    return 0;
  }
  void FreeImage(engine::CodeImage*) override { note("FreeImage"); }
  void ShutdownCompiler() override { note("ShutdownCompiler"); }
  void LoadApiDef() override { note("LoadApiDef"); }

 protected:
  void note(const char* name) { calls.push_back(name); }
  engine::HostCallbacks callbacks_;
  int option_ = 0;

 public:
  int registrations = 0;
};

// The doubles installed in the empty slots (one of each per test binary).
RecordingAnalysis& analysisDouble();
RecordingStateSources& stateSourcesDouble();
RecordingAssetServices& assetServicesDouble();
RecordingRunParts& runPartsDouble();
RecordingCompilerServices& compilerDouble();
RecordingAssetFacts& assetFactsDouble();
RecordingTradeServices& tradeServicesDouble();
RecordingTradeParts& tradePartsDouble();
engine_test::RecordingBroker& brokerDouble();
// Fills every empty slot of the service record as said above; clears the
// doubles' call lists.
void fillEmptyServiceSlots();

}  // namespace service_doubles
