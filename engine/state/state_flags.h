// The flag bits of GlobalState's words (RunState, StatusFlags, ModeFlags,
// DataFlags, TrainPhase and the others), each word's bits listed once. The
// record itself, and the rule that nothing declares a second copy of a bit,
// are global_state.h's, which includes this list.
#pragma once

#include <cstdint>

namespace engine {

// Flag bits. Each word lists its bits once. A bit that another part of the
// program gave a second meaning keeps its first meaning here; the second
// meaning got a bit of its own, marked "moved" with the bit it would have
// collided with.

// TradeMode (+104): the trade-mode setting. Besides these bits, a value of 2
// or more is a level: opposite trades are not closed and the pool nets nothing.
constexpr uint32_t kTradeModePartialClose = 0x1;    // pool trades may close partly
constexpr uint32_t kTradeModeVirtualHedging = 0x4;  // outside training, entries go through the pool

// OptionFlags (+108).
constexpr uint32_t kOptVerbosity = 0x7;          // verbosity in bits 0-2
constexpr uint32_t kOptServerTimeWarning = 0x4;  // live: warn on server-time deviation (verbosity 4+)
constexpr uint32_t kOptDiagnostics = 0x8;        // write the diagnostics log
constexpr uint32_t kOptAlerts = 0x10;            // messages with the alert mode show the alert box
constexpr uint32_t kOptShowLiveMessages = 0x200; // show print-mode 0x2 messages outside Trade

// ModeFlags (+1780): the flags that scripts set and reset.
constexpr uint32_t kModeSkip1 = 0x1;             // skip modes (period skipping)
constexpr uint32_t kModeSkip2 = 0x2;
constexpr uint32_t kModeSkip3 = 0x4;
constexpr uint32_t kModeSkipModes = 0x7;
constexpr uint32_t kModeBinary = 0x8;            // binary payout mode; no spread, rollover, commission
constexpr uint32_t kModeHistory10 = 0x10;        // history handling of the asset set-up and total cycles
constexpr uint32_t kModeEquityDrawdown = 0x40;   // drawdowns on the equity basis
constexpr uint32_t kModeShowChart = 0x80;        // show the chart at the end of a test
constexpr uint32_t kModeLogs = 0x100;            // trade list, _plot.csv, training page, P&L export
constexpr uint32_t kModeSinglePrice = 0x400;     // single-price bars, no volume request
constexpr uint32_t kModeBuildExe = 0x800;        // build the compiled-code file (".x")
constexpr uint32_t kModeTrainRules = 0x1000;
constexpr uint32_t kModeTrainFactors = 0x2000;
constexpr uint32_t kModeTrainParameters = 0x4000;
constexpr uint32_t kModeKeepOpen = 0x8000;       // trades stay open at the end of the bars
// Set by the run loop when the script has no `run` (only `main`); it is also
// the bit that lets price functions look ahead: a script without `run` may
// read every bar. Scripts may set it themselves; it is off while trading.
constexpr uint32_t kModePeek = 0x10000;
constexpr uint32_t kModeRiskLimit = 0x20000;        // entries whose risk exceeds twice Risk are skipped
constexpr uint32_t kModeMarginLimit = 0x40000;      // entries whose margin exceeds twice Margin are skipped
constexpr uint32_t kModeCarryMargin = 0x80000;      // margin of skipped entries goes to the next entry
constexpr uint32_t kModeTrainThenTest = 0x100000;    // after training, switch to a test run
constexpr uint32_t kModeReloadTrained = 0x200000;    // reload trained data per walk-forward cycle
constexpr uint32_t kModeStartAtHistory = 0x400000;   // start at the first bar at or after HistoryStart
constexpr uint32_t kModeNoLock = 0x800000;           // no broker lock and no file lock
constexpr uint32_t kModeTicksOff = 0x1000000;        // tick-based simulation off even with kModeTicks
constexpr uint32_t kModeNfa = 0x2000000;             // NFA mode
constexpr uint32_t kModeStayAwakeOff = 0x4000000;    // don't keep the computer awake
constexpr uint32_t kModeTicks = 0x8000000;           // tick-based simulation
constexpr uint32_t kModeCurveFromProfit = 0x10000000;  // per-bar curves from closed profit
constexpr uint32_t kModeSingleStep = 0x20000000;     // single-step (viewer replay) mode
constexpr uint32_t kModeKeepTrades = 0x40000000;     // trade lists reset at level 0 each cycle
// Bits that the effective flags drop while trading live (see testFlag).
constexpr uint32_t kModeNotLive = 0x20510887;

// RunState (+1784).
constexpr uint32_t kRunNoStatusFile = 0x1;       // no trade status file read (also: trades resumed or entered)
constexpr uint32_t kRunRestart = 0x2;            // restart run requested by the main window
constexpr uint32_t kRunSetup = 0x4;              // the set-up call of `run` is under way
constexpr uint32_t kRunEndOfBars = 0x8;          // end of bars reached; LookBack checks stop
constexpr uint32_t kRunTest = 0x10;
constexpr uint32_t kRunTrain = 0x20;
constexpr uint32_t kRunTrade = 0x40;
constexpr uint32_t kRunModes = 0x70;
constexpr uint32_t kRunDemo = 0x80;
constexpr uint32_t kRunLookBack = 0x100;         // lookback phase: no trading
constexpr uint32_t kRunFirstBar = 0x200;         // first bar after the set-up call
constexpr uint32_t kRunCommandLine = 0x400;      // started by a command-line action
constexpr uint32_t kRunNoCompileMark = 0x800;    // a compile doesn't set kStatusCompiled (script loaded)
constexpr uint32_t kRunTrainRules = 0x1000;
constexpr uint32_t kRunTrainFactors = 0x2000;
constexpr uint32_t kRunTrainParameters = 0x4000;
constexpr uint32_t kRunContracts = 0x8000;       // contract trades were entered: refresh them with the chain
constexpr uint32_t kRunAssetList = 0x10000;      // asset list set by `assetList` (several assets)
constexpr uint32_t kRunScriptAssets = 0x20000;   // assets selected by the script (`asset`)
constexpr uint32_t kRunMainAsset = 0x40000;      // the asset set up last is the main window's
// Show the chart at the end. `plotBar` sets it (bar-plot mode) and the Result
// command clears it; both describe the same state.
constexpr uint32_t kRunShowChart = 0x80000;
constexpr uint32_t kRunAlertOk = 0x100000;       // the alert box was answered with OK
constexpr uint32_t kRunBarContinued = 0x200000;  // set from the script's `bar` result: a continued run
constexpr uint32_t kRunQuit = 0x400000;          // set by the script: bars end after this bar
constexpr uint32_t kRunNewDay = 0x800000;        // the current bar starts a new day
// No HTML training page; set for the retraining process beside a live run,
// whose log names carry "_re".
constexpr uint32_t kRunNoTrainPage = 0x1000000;
// Moved: "margin call seen" (the margin call message is printed once per run)
// would have collided with kRunQuit (0x400000).
constexpr uint32_t kRunMarginCall = 0x2000000;
constexpr uint32_t kRunActive = 0x4000000;       // set at each cycle start, cleared at the end
constexpr uint32_t kRunFirstCycle = 0x8000000;   // first cycle of the session
constexpr uint32_t kRunShortTrades = 0x10000000; // a short trade was entered or resumed in this run

// TrainPhase (+1788).
constexpr uint32_t kPhaseRules = 0x1000;
constexpr uint32_t kPhaseFactors = 0x2000;
constexpr uint32_t kPhaseParameters = 0x4000;
constexpr uint32_t kPhaseParametersThenRules = 0x8000;
constexpr uint32_t kPhaseRulesAfterParameters = 0x10000;
constexpr uint32_t kPhaseParametersStored = 0x20000;
constexpr uint32_t kPhaseWalkForward = 0x40000;   // walk-forward without training
constexpr uint32_t kPhaseCycleFactors = 0x80000;  // factors per walk-forward cycle
constexpr uint32_t kPhaseLookBackRerun = 0x200000;
constexpr uint32_t kPhaseAnyTraining = 0xf5000;
constexpr uint32_t kPhaseAnyFactors = 0x82000;
constexpr uint32_t kPhaseParameterSteps = 0x14000;
constexpr uint32_t kPhaseRuleTraining = 0x29000;

// StatusFlags (+1792).
constexpr uint32_t kStatusNeural = 0x1;           // the script's `neural` function is used
constexpr uint32_t kStatusModelLoaded = 0x2;      // the model of the current cycle is loaded
constexpr uint32_t kStatusStep = 0x4;             // step one bar
constexpr uint32_t kStatusStop = 0x8;             // stop requested (also by a crash)
constexpr uint32_t kStatusCleanup = 0x10;         // stop and clean up the session
constexpr uint32_t kStatusStopped = 0x18;         // "stopped": either stop bit
constexpr uint32_t kStatusCompiled = 0x20;        // freshly compiled
constexpr uint32_t kStatusRules = 0x40;           // the script uses trained rules
constexpr uint32_t kStatusInTick = 0x80;          // inside `tick`, `tock` or a trade function
constexpr uint32_t kStatusLivePreload = 0x400;    // a live run read its preload history file
constexpr uint32_t kStatusTrainedWritten = 0x800; // cleared when trained rules or factors are written
constexpr uint32_t kStatusMessageMark = 0x1000;   // set by print mode 0x40
constexpr uint32_t kStatusInTradeExit = 0x2000;   // a trade function runs from an exit
constexpr uint32_t kStatusLookBackError = 0x4000; // the LookBack error was reported
constexpr uint32_t kStatusInTradeLoop = 0x8000;   // inside the trade handler's loop
constexpr uint32_t kStatusKept = 0x10000;         // the asset list is loaded; kept over global resets
constexpr uint32_t kStatusErrorClass1 = 0x20000;  // message error classes: each prints once
constexpr uint32_t kStatusErrorClass2 = 0x40000;
constexpr uint32_t kStatusErrorClass3 = 0x80000;
constexpr uint32_t kStatusErrorClasses = 0xe0000;
constexpr uint32_t kStatusFuzzy = 0x100000;       // the rules need the fuzzy functions
constexpr uint32_t kStatusPaused = 0x200000;
constexpr uint32_t kStatusModeChanged = 0x800000; // run mode differs from the previous run's; the next chart starts afresh
constexpr uint32_t kStatusLastBar = 0x1000000;
// Moved: "diagnostics off" (set when an alert is shown in diagnostics mode or
// when "diag.txt" can't be rewritten; cleared when the alert box is answered)
// would have collided with kStatusSessionEnded (0x8000000).
constexpr uint32_t kStatusDiagnosticsOff = 0x2000000;
constexpr uint32_t kStatusTickLoop = 0x4000000;   // set with kStatusInTick while `tick` or a trade function runs
constexpr uint32_t kStatusSessionEnded = 0x8000000;
constexpr uint32_t kStatusMainCalled = 0x10000000;
constexpr uint32_t kStatusRunOn = 0x20000000;     // run on without pausing (skip)
constexpr uint32_t kStatusRestartRun = 0x40000000; // restart runs and training processes; cleared each bar

// Modes of the script's `neural` function (its first argument): the run loop
// initialises, saves, loads and ends the model; the advise functions train
// and predict.
constexpr int kNeuralInit = 0x100000;
constexpr int kNeuralExit = 0x200000;
constexpr int kNeuralTrain = 0x500000;
constexpr int kNeuralPredict = 0x800000;
constexpr int kNeuralSave = 0x1000000;
constexpr int kNeuralLoad = 0x1100000;

// TrainMode (+248).
constexpr uint32_t kTrainTradeSizes = 0x2;       // training entries keep their lots (else 1 lot)
constexpr uint32_t kTrainPhantom = 0x10000;      // phantom entries stay phantom in training
constexpr uint32_t kTrainNoNeighbours = 0x400000; // best step without weighting its neighbours

// FillMode (+252): its value is the fill setting (0 exact stop fills; 3 or
// more script exits at the next bar), beside this bit.
constexpr uint32_t kFillDelayed = 0x8;           // orders fill after the order delay at the latest price

// EntryFlags (+308): copied into every new trade.
constexpr uint32_t kEntryPhantom = 0x10000;      // new entries are phantom trades
constexpr uint32_t kEntryGtc = 0x800000;         // new orders are good-till-cancelled at the broker
constexpr uint32_t kEntryPriceSource = 0x1000000; // an asset takes its prices from the account's price source

// DataFlags (+1796).
constexpr uint32_t kDataRulesPending = 0x10;      // rules of the cycle not written (rules file missing)
constexpr uint32_t kDataParametersPending = 0x20; // parameters not written (parameter file missing)
constexpr uint32_t kDataFactorsPending = 0x40;    // factors not written / not read
constexpr uint32_t kDataInEvaluate = 0x80;        // inside `evaluate`; the report text starts anew
constexpr uint32_t kDataLeaveWait = 0x100;        // leave the live wait at once
constexpr uint32_t kDataMinutePeriod = 0x200;     // web history in minutes
constexpr uint32_t kDataHourPeriod = 0x400;       // web history in hours
constexpr uint32_t kDataActions = 0x800;          // Action entries replaced by the script; cleared at run start and end
// Single-price history, with the same values as the history kind codes:
// 0x1000 ".t1" ticks; 0x4000 ".t8" contract chains and ".t2" order books.
constexpr uint32_t kDataT1 = 0x1000;
constexpr uint32_t kDataMarginCapital = 0x2000;   // capital is margin only
constexpr uint32_t kDataT8 = 0x4000;
constexpr uint32_t kDataSinglePriceBars = 0x8000;
constexpr uint32_t kDataLogOpened = 0x10000;      // session log opened in this run
constexpr uint32_t kDataPlotsFinished = 0x20000;
constexpr uint32_t kDataLogFailed = 0x80000;
constexpr uint32_t kDataLibrary = 0x100000;       // the strategy is a strategy library
constexpr uint32_t kDataInRun = 0x200000;         // inside `run`
// The script has a `run` function; the plot store reads it for per-asset plot
// sets and the price chart (the same state, set by the run loop).
constexpr uint32_t kDataHasRun = 0x400000;
constexpr uint32_t kDataCandles = 0x800000;       // candles with value and volume
constexpr uint32_t kDataKindMask = 0x80d000;
constexpr uint32_t kDataStatusPage = 0x1000000;   // first status page of the run written
constexpr uint32_t kDataSingleFile = 0x2000000;   // a single year-less history file
constexpr uint32_t kDataPanelOpen = 0x4000000;
constexpr uint32_t kDataFileStarted = 0x8000000;  // the run's print file was started
constexpr uint32_t kDataOrderInFlight = 0x10000000;
constexpr uint32_t kDataStopBars = 0x20000000;    // stop the bar loop (also `quit` with a text)
constexpr uint32_t kDataNextBarNow = 0x40000000;  // start the next live bar at once

// CurveFlags (+1712).
constexpr uint32_t kCurveNoCapital = 0x400;      // no capital in the per-bar curves

// PlotMode (+1724).
constexpr uint32_t kPlotCommonSet = 0x40;        // one plot set for all assets
constexpr uint32_t kPlotLookBack = 0x80;         // plot the lookback period
constexpr uint32_t kPlotOpaque = 0x100;          // opaque colours, no doubled line width
constexpr uint32_t kPlotAllTrades = 0x200;       // trades of all assets
constexpr uint32_t kPlotImage = 0x800;           // always write the chart image (and the status page)

// DetrendMode (+996): the bits that the history code reads; the price
// transforms of the loader read the others by value.
constexpr uint32_t kDetrendRawHistory = 0x10;   // no asset list, no record checks (raw data)
constexpr uint32_t kDetrendShuffle = 0x20;      // shuffled prices: the asset list is reloaded for every total cycle

// WeekendMode (+1000).
constexpr uint32_t kWeekendLevel = 0x3;         // 0-1: bars go on; 2-3: the next bar skips non-business days
constexpr uint32_t kWeekendLogout = 0x4;        // log out of the broker over the weekend
constexpr uint32_t kWeekendAssetHours = 0x8;    // the asset's own market hours close the market
constexpr uint32_t kWeekendMarketBars = 0x10;   // the next live bar must fall into market hours

// UserBarMode (+1348): how the script's `bar` function shapes the bars; its
// result is stored here.
constexpr int kUserBarModes = 0x7;      // bits 0-2: a bar starts at the previous bar's last tick
constexpr int kUserBarEnds = 1;         // the `bar` function ends the bar here (live: start a bar now)
constexpr int kUserBarHold = 4;         // live: the wait lasts until the value is set back to 1
constexpr int kUserBarOncePerBar = 0x8; // `bar` runs once per bar (live: after the wait), not on every price

}  // namespace engine
