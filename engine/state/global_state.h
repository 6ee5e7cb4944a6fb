// The global state record `GlobalState`: the one record that holds the whole
// state of a run. Compiled scripts reach it through the script variable `g`,
// strategy libraries through the pointer handed to their `tavro` entry; both
// read and write it at fixed byte offsets, so this layout is an external
// interface of the 32-bit build.
//
// This header and its flag list (state_flags.h, which it includes) are the one
// registry of GlobalState offsets and flag bits for the whole program. Code
// that needs a field or a bit adds its row there (a named field carved out of
// a reserved gap here, with its static_assert; a flag constant in the word's
// list of state_flags.h) and never declares a second copy elsewhere.
//
// One name per offset. Other texts name some fields differently; in code only
// the name declared here is used:
//   TestMinutes -> RunMinutes          TestBars -> RunBars
//   StatsCurve (f32 per bar) -> EquityCurve
//   EquityCurve (f64 per bar) -> ProfitCurve
//   per-bar drawdown array -> DrawdownCurve
//   EngineOptions -> OptionFlags       NumSampleCycles -> SampleCycles
//   OpenWin / OpenLoss -> WinValue / LossValue
//   AccountCurrency -> AccountSymbol   AmountDigits -> AccountDigit
//   the training phase word -> TrainPhase
//   the start time of the live run -> SessionStart
//   the number of assets of the run -> AssetCount
//   the Monte Carlo result record -> DrawdownQuantiles
//   Stats "won" / "lost" -> Stats.GrossWin / Stats.GrossLoss
//   DrawdownPeak -> ProfitPeak          DrawdownStartBar -> ProfitPeakBar
//   AccountValue -> DrawdownLow (the account value at the drawdown's lowest
//     point, on the basis of ProfitPeak)
//   DrawdownBottomBar -> DrawdownLowBar
// The stored test profit curve ("_pnl.dbl", StoredCurve and its length) is
// kept by the live drawdown analysis itself, not in this record.
// Fields that analysis and the user interface name but whose offsets are not
// fixed yet are placed by the code that introduces them, in a reserved gap,
// here.
//
// A field whose comment starts with "(host)" after its offset has no script
// name: the engine and the window use it, and the script headers show its bytes
// only as padding (tools/make_script_headers.py). A `reservedNNNN` field is
// a word that nothing reads; the reset may still write its fixed default.
//
// Only the GUI thread reads and writes the record; no lock is taken.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/state/state_flags.h"

namespace engine {

// Records the state points to; their layouts live with their owners.
struct AssetRecord;
struct TradeRecord;
struct ComponentStatus;
struct ContractEntry;
struct BarTimeRecord;
struct ComboRecord;
struct RuntimeFunctionTable;

static_assert(sizeof(void*) == 4, "GlobalState is a 32-bit layout: build with -m32");

#pragma pack(push, 4)

// The run's performance statistics, a part of GlobalState at +372 (`Stats`).
// The trade engine fills the trade sums while trades close, analysis adds the
// figures computed from the per-bar curve; the script's `objective` and
// `evaluate` receive a pointer to it. Offsets below are within the record;
// add 372 for the GlobalState offset.
struct PerformanceStats {
  double GrossWin;            // +0   (372) sum of the profits of winning trades
  double GrossLoss;           // +8   (380) sum of the losses of losing trades, positive
  double NetPips;             // +16  (388) net result of all trades in pips
  double LargestWin;          // +24  (396)
  double LargestLoss;         // +32  (404) positive
  double MaxDrawdown;         // +40  (412) largest drop of the balance from a peak
  double MaxAdverseDrawdown;  // +48  (420) largest drop of the equity from a peak
  double CommissionSum;       // +56  (428) negative when commission was paid
  double VirtualWin;          // +64  (436) gross win of phantom trades
  double VirtualLoss;         // +72  (444) gross loss of phantom trades, positive
  double MaxOpenMargin;       // +80  (452)
  double MaxOpenRisk;         // +88  (460)
  double TradeVolume;         // +96  (468)
  double ObjectiveResult;     // +104 (476) result of the script's `objective`
  double R2;                  // +112 (484)
  double MeanReturn;          // +120 (492)
  double ReturnDeviation;     // +128 (500)
  double UlcerIndex;          // +136 (508)
  double SpreadCost;          // +144 (516) cost of the spread of all trades
  double SlippageWin;         // +152 (524)
  double SlippageLoss;        // +160 (532)
  double RolloverSum;         // +168 (540) rollover (swap) of all trades
  int32_t WinCount;           // +176 (548)
  int32_t LossCount;          // +180 (552)
  int32_t WinStreakMax;       // +184 (556) longest run of winning trades
  int32_t LossStreakMax;      // +188 (560) longest run of losing trades
  int32_t ReturnCount;        // +192 (564)
  int32_t DownBars;           // +196 (568) bars below the peak
  int32_t BarsBelowPeak;      // +200 (572)
  int32_t MaxDownBars;        // +204 (576) longest drawdown in bars
  int32_t WinBars;            // +208 (580)
  int32_t LossBars;           // +212 (584)
  int32_t TradeBars;          // +216 (588)
  int32_t MaxTradeBars;       // +220 (592)
  uint8_t reserved224[64];    // +224 (596..659) zero
};

#define TAVRO_STATS_AT(field, off) \
  static_assert(offsetof(PerformanceStats, field) == (off), #field)
TAVRO_STATS_AT(GrossWin, 0);
TAVRO_STATS_AT(GrossLoss, 8);
TAVRO_STATS_AT(NetPips, 16);
TAVRO_STATS_AT(LargestWin, 24);
TAVRO_STATS_AT(LargestLoss, 32);
TAVRO_STATS_AT(MaxDrawdown, 40);
TAVRO_STATS_AT(MaxAdverseDrawdown, 48);
TAVRO_STATS_AT(CommissionSum, 56);
TAVRO_STATS_AT(VirtualWin, 64);
TAVRO_STATS_AT(VirtualLoss, 72);
TAVRO_STATS_AT(MaxOpenMargin, 80);
TAVRO_STATS_AT(MaxOpenRisk, 88);
TAVRO_STATS_AT(TradeVolume, 96);
TAVRO_STATS_AT(ObjectiveResult, 104);
TAVRO_STATS_AT(R2, 112);
TAVRO_STATS_AT(MeanReturn, 120);
TAVRO_STATS_AT(ReturnDeviation, 128);
TAVRO_STATS_AT(UlcerIndex, 136);
TAVRO_STATS_AT(SpreadCost, 144);
TAVRO_STATS_AT(SlippageWin, 152);
TAVRO_STATS_AT(SlippageLoss, 160);
TAVRO_STATS_AT(RolloverSum, 168);
TAVRO_STATS_AT(WinCount, 176);
TAVRO_STATS_AT(LossCount, 180);
TAVRO_STATS_AT(WinStreakMax, 184);
TAVRO_STATS_AT(LossStreakMax, 188);
TAVRO_STATS_AT(ReturnCount, 192);
TAVRO_STATS_AT(DownBars, 196);
TAVRO_STATS_AT(BarsBelowPeak, 200);
TAVRO_STATS_AT(MaxDownBars, 204);
TAVRO_STATS_AT(WinBars, 208);
TAVRO_STATS_AT(LossBars, 212);
TAVRO_STATS_AT(TradeBars, 216);
TAVRO_STATS_AT(MaxTradeBars, 220);
#undef TAVRO_STATS_AT
static_assert(sizeof(PerformanceStats) == 288, "PerformanceStats is 288 bytes");

// Fields named SettingNNN are script settings that the resets default; their
// meaning belongs to the code that reads them, which renames them here.
// FieldNNN: a word with a known width whose role is not named yet.
// reservedNNN: bytes no code uses; zero after every global reset.
struct GlobalState {
  double Lots;                   // 0  lots of a new entry when `enterLong`/`enterShort` get 0 (default 1)
  double Margin;                 // 8  margin per entry, account currency: an entry without a lots argument gets max(`Lots`, Margin / MarginCost) lots; 0 or below: no entries (default 1e-8)
  double Risk;                   // 16  most money a new entry may lose at its stop, account currency; 0 = no limit
  double Capital;                // 24  account capital, account currency: the return figures of the report use it; 0 = not set
  double Stop;                   // 32  stop of new entries: below half the price a distance in price units, else a price level; 0 = none
  double Trail;                  // 40  trailing of new entries: once the price is this far beyond the entry (price units, or a level), the stop follows it; needs a `Stop`; 0 = none
  double TrailSlope;             // 48  percent of the price's move beyond the trail level by which the stop follows (default 100)
  double TrailLock;              // 56  percent of the profit that the stop locks in as the price moves; 0 = none
  double TrailStep;              // 64  percent of the distance between stop and price by which the stop moves each bar; 0 = none
  double TakeProfit;             // 72  take-profit of new entries: below half the price a distance in price units, else a price level; 0 = none
  double Entry;                  // 80  entry limit of new entries: a distance in price units (positive: a stop entry above the price, negative: a limit entry below) or a level; 0 = at the market
  double OrderDelay;             // 88  seconds a new entry waits before it is sent; 0 = none
  int32_t ExitBars;              // 96  bars after which a new trade is closed (ExitType "Time"); 0 = never
  int32_t EntryBars;             // 100  bars a pending entry waits for its entry limit before it is cancelled (default 1)
  int32_t TradeMode;             // 104  1 (default): an entry closes the asset's open trades of the other side; 2 or more: long and short trades stay open side by side; bit 4 virtual hedging
  uint32_t OptionFlags;          // 108  verbosity in bits 0-2 (OPT_... of flags.h; default 1), diagnostics, alerts
  int32_t AlertResult;           // 112  answer of the alert box (`msg`)
  int32_t LifeTime;              // 116  bars a trade lives, renewed by every later entry of its component; 0 = none
  double Slippage;               // 120  simulated slippage of Test entries and exits, seconds of price movement (default 5)
  double BarPeriod;              // 128  bar period in minutes (default 60; 1440 a day)
  double RoundStep;              // 136  the last step `roundto` used
  double FuzzyRange;             // 144  width of the transition zone of the fuzzy comparisons (`aboveF`, `eq` ...), price units
  double FuzzyLevel;             // 152  truth value above which `fuzzy` gives 1 (default 0.5)
  int32_t GapDays;               // 160  days without prices that the history check reports as a gap; 0 = off
  int32_t InSampleBars;          // 164  bars of the in-sample part of the current walk-forward cycle
  int32_t MonteCarloRuns;        // 168  resampled curves of the Monte Carlo analysis at the end of a Test (default 200); 0 = none
  int32_t Confidence;            // 172  confidence level of the Monte Carlo analysis in percent, for the capital required; 0 = none
  double ConfidenceDrawdown;     // 176  result: the Monte Carlo drawdown at the `Confidence` level, account currency
  double StopFactor;             // 184  the stop sent to the broker is this many times the stop distance (default 1.5); the trade's own stop stays
  double OrderLimit;             // 192  the limit price of the next order; 0 = at the market
  double TrailPercent;           // 200  speed of a trailing stop in percent while the stop is still behind the entry (default 100)
  double PriceMultiplier;        // 208  when not 0, asset prices are multiplied by it when loaded (for prices in other units)
  double PriceOffset;            // 216  added to asset prices after `PriceMultiplier`
  int32_t NumCores;              // 224  processes that train walk-forward cycles at once; negative: the processors minus this many
  int32_t CoreNumber;            // 228  number of this training process; 1 = the main process
  uint8_t reserved232[16];       // 232
  uint32_t TrainMode;            // 248  training mode bits
  uint32_t FillMode;             // 252  0: a stop fills exactly at its level; 1 (default): a gap fills at the open; 3 or more: script exits fill at the next bar; bit 8: fills after the order delay
  int32_t HistoryStride;         // 256  bytes per history record in memory
  int32_t MarketMinutes;         // 260  trading minutes of a day, for the size of history requests and the daily arrays (default 360)
  double NowTime;                // 264  when not 0, an OLE date that replaces the current time
  double SpreadFactor;           // 272  factor of the spread of contracts (default 1)
  int32_t StartMarket;           // 280  opening time of the market, hhmm UTC (default 930), for `market`, `dayOpen` ...
  int32_t EndMarket;             // 284  closing time of the market, hhmm UTC (default 1600)
  int32_t MaxLong;               // 288  most open long trades of a component; more entries are refused; 0 = no limit
  int32_t MaxShort;              // 292  most open short trades of a component; 0 = no limit
  double ReportScale;            // 296  divisor of the per-trade figures of the summaries; 0 counts as 1
  int32_t LogNumber;             // 304  when not 0, "_<number>" is added to the log names
  uint32_t EntryFlags;           // 308  ENTRY_... bits copied into new trades
  int32_t AccountSymbol;         // 312  currency character of money amounts (default '$')
  int32_t AccountDigit;          // 316  decimals of money amounts; 0 = automatic
  double PoolStop;               // 320  stop of pool trades at the broker, as a fraction of the price (default 0.25)
  double Amount;                 // 328  size of new entries in units of the asset (for currency pairs in standard lots of 100000); 0 = off
  int32_t CoreHandOff;           // 336  training process to which the run was handed; 0 = none
  double MaxRequests;            // 340  most broker requests per second; 0 = no limit
  double OrderDuration;          // 348  seconds a good-till-cancelled order lives; 0 = no limit
  int32_t ComboLeg;              // 356  the current leg of a contract combination
  ComboRecord* CurrentCombo;     // 360  the current contract combination (four contracts, four trades)
  ComponentStatus* LongStatus;   // 364  statistics of the current component's long side
  ComponentStatus* ShortStatus;  // 368  statistics of the current component's short side
  PerformanceStats Stats;        // 372  the run's performance statistics (wins, losses, drawdowns), cleared at each cycle start
  int32_t MaxOpenTrades;         // 660  the most trades open at one time in this run
  double ProfitPeak;             // 664  highest account value so far (the lower of equity and closed profit), account currency
  double EquityPeak;             // 672  highest equity of the run, account currency
  double EquityLow;              // 680  lowest equity since `EquityPeak`, account currency
  int32_t BarRangeBars;          // 688  (host) passes over bars whose ranges `BarRangeSum` adds up
  uint8_t reserved692[4];        // 692
  int32_t ProfitPeakBar;         // 696  bar of `ProfitPeak`
  int32_t EquityPeakBar;         // 700  bar of `EquityPeak`
  int32_t EquityLowBar;          // 704  bar of `EquityLow`
  int32_t LongestDrawdownStart;  // 708  first bar of the longest drawdown
  int32_t WinStreak;             // 712  current run of winning trades
  int32_t LossStreak;            // 716  current run of losing trades
  double WinStreakSum;           // 720  profit of the current winning run, account currency
  double LossStreakSum;          // 728  loss of the current losing run, account currency
  double MeanMargin;             // 736  running mean of `MarginSum`, account currency
  double LastQuoteTime;          // 744  OLE date of the last price quote
  double NextBarEnd;             // 752  OLE date at which the bar being built ends
  double BarRangeSum;            // 760  sum of high - low of the current asset's bars in this cycle, price units
  int32_t HistoryRequestSize;    // 768  records per history request to the broker (default 300)
  float SplitFactor;             // 772  factor of the last price split found in the history; 1 after an outlier
  double HistoryStart;           // 776  latest first-record time over the run's assets, OLE date
  double DrawdownLow;            // 784  lowest account value since `ProfitPeak`, account currency
  int32_t DrawdownLowBar;        // 792  bar of `DrawdownLow`
  int32_t AssetsListed;          // 796  number of assets in the asset list
  double StartBalance;           // 800  account balance at the start of the run, account currency
  uint8_t reserved808[16];       // 808
  double MarginValue;            // 824  margin of the open trades, account currency
  double MarginSum;              // 832  margin of the open trades as summed per trade, account currency
  double RiskTotal;              // 840  money the open trades lose at their stops, account currency
  double WinValue;               // 848  value of the open winning trades, account currency
  double LossValue;              // 856  value of the open losing trades, positive, account currency
  double Balance;                // 864  account balance: capital plus closed results, account currency
  double Equity;                 // 872  balance plus the value of the open trades, account currency
  int32_t ActiveTradeCount;      // 880  open trades plus pending entries
  int32_t PendingCount;          // 884  pending entries
  int32_t OpenShortCount;        // 888  open short trades
  int32_t OpenLongCount;         // 892  open long trades
  int32_t WinningOpenCount;      // 896  open trades in profit
  int32_t LosingOpenCount;       // 900  open trades at a loss
  int32_t SecuredWinCount;       // 904  winning open trades whose stop is beyond the entry
  uint8_t reserved908[8];        // 908
  int32_t BarZone;               // 916  time zone of bar times, hours from UTC (default 24: UTC)
  int32_t BarOffset;             // 920  minutes added to bar times; -1 = default (daily bars end at 15:40)
  int32_t TimeFrame;             // 924  bars per time frame of series and indicators (0 or 1: every bar)
  int32_t FrameOffset;           // 928  bar offset of the time frames
  int32_t NumTotalCycles;        // 932  repetitions of the whole run (0 or 1: once)
  int32_t SampleCycles;          // 936  passes with shifted bars whose statistics are averaged (default 1)
  int32_t NumTrainCycles;        // 940  training cycles (default 1)
  int32_t NumWFOCycles;          // 944  walk-forward cycles; negative = anchored (each trains from the start); 0 = none
  int32_t NumYears;              // 948  years of history to test; negative = no price history is loaded
  int32_t NumDays;               // 952  days of history to test; 0 = years count
  int32_t StartDate;             // 956  first date of the test, YYYYMMDD or a year
  int32_t EndDate;               // 960  last date of the test, YYYYMMDD or a year
  int32_t StartWeek;             // 964  start of the trading week, weekday (1 Monday) * 10000 + hhmm UTC (default 72300: Sunday 23:00)
  int32_t EndWeek;               // 968  end of the trading week (default 52000: Friday 20:00)
  int32_t UpdateDays;            // 972  outside Trade, history older than this many days is downloaded again; 0 = never
  int32_t BarsSetting;           // 976  number of bars a script without history makes; copied into `MaxBars`
  int32_t UnstablePeriod;        // 980  extra bars that recursive indicators (EMA ...) run in before their values count (default 40)
  int32_t LookBack;              // 984  bars before the first trading bar that series and indicators need (default 80; raised by indicators in the set-up call)
  int32_t DataSplit;             // 988  percent of each walk-forward cycle's bars used for training; 0 = no split
  int32_t SkipPeriod;            // 992  length of the periods that the skip modes (MODE_SKIP1..3) skip, bars (default 120)
  uint32_t DetrendMode;          // 996  bits that detrend or invert prices for training
  uint32_t WeekendMode;          // 1000  bits 0-1 weekend level (default 2: no bars over weekends), 4 log out over the weekend, 8 the asset's own market hours
  int32_t SeriesFactor;          // 1004  multiplier of the number of series a script may make (default 1)
  double FitWeightRatio;         // 1008  weight of the last training bar relative to the first (default 1: equal)
  double FitWeightScale;         // 1016  scale of the training weight (default 1)
  double EdgeWeight;             // 1024  weight of the first and last optimisation step (default 0.8)
  double EdgeWeight2;            // 1032  weight of the second and second-to-last step (default 0.9)
  double OptFRatio;              // 1040  OptF compression ratio of the portfolio analysis
  float FitWeight;               // 1048  training weight of the current bar
  int32_t FrameFactor;           // 1052  bars of the current time frame
  int32_t WFOPeriod;             // 1056  bars of one walk-forward cycle (training plus test); 0 = from `NumWFOCycles`
  char* ResultButtonLabel;        // 1060  (host) the Result button's label from the control panel; null after the reset
  int32_t DayCounter;            // 1064  number of the current day of the run
  int32_t RunDays;               // 1068  length of the two daily arrays
  int32_t RetrainDays;           // 1072  days between automatic retraining while trading; 0 = none
  double SessionStart;           // 1076  UTC start of the session, OLE date
  uint8_t reserved1084[16];      // 1084
  double NowOffset;              // 1100  days added to the current time
  ContractEntry* CurrentContract;  // 1108  the current contract; a zeroed dummy when none
  int32_t DownloadRetries;       // 1112  attempts of a history download (default 2)
  double OutlierRatio;           // 1116  price ratio between two quotes beyond which a price counts as an outlier (default 2: 1 + 2 * sqrt(days per bar))
  int32_t PollPeriod;            // 1124  live poll period in ms (default 249)
  int32_t PriceSmoothing;        // 1128  bars over which live price jumps above 10 pips are smoothed; 0 = off
  float HistoryTimeShift;        // 1132  milliseconds added to history record times
  int32_t TockInterval;          // 1136  milliseconds between calls of the script's `tock` (default 60000)
  int32_t ExpiryTime;            // 1140  time of day at which contracts expire, hhmm (default 1200)
  uint8_t SliderBlock[32];       // 1144  bar period and slider values 1-3 (f64 each), stored in the trade status file
  int32_t ProgressPercent;       // 1176  the last `progress` percentage
  int32_t ProgressSecond;        // 1180  the last `progress` second value
  const char* InfoText;          // 1184  the script's own status text; null = none
  int32_t FirstBar;              // 1188  first bar with prices of all assets
  int32_t NumBars;               // 1192  number of bars of the run, lookback included
  int32_t MaxBars;               // 1196  capacity of the per-bar arrays
  int32_t RunMinutes;            // 1200  length of the simulated period in minutes
  uint8_t reserved1204[4];       // 1204
  int32_t CurrentBar;            // 1208  number of the current bar (0 in the set-up call, 1 = the first bar of the run)
  int32_t TotalCycle;            // 1212  current repetition of the whole run, from 1
  int32_t SampleCycle;           // 1216  current sample cycle, from 1
  uint8_t reserved1220[4];       // 1220
  int32_t OptimizeCalls;         // 1224  `optimize` calls in a bar
  int32_t NumParameters;         // 1228  optimised parameters
  int32_t StepCycle;             // 1232  current step of the parameter being optimised
  int32_t ParCycle;              // 1236  number of the parameter being optimised, from 1
  int32_t TrainCycle;            // 1240  current training cycle
  int32_t WFOCycle;              // 1244  current walk-forward cycle, from 1; 0 = no walk-forward
  int32_t StartBar;              // 1248  first bar after the lookback: the first bar that trades
  int32_t RunBars;               // 1252  number of bars after `StartBar`
  int32_t LoopCount[2];          // 1256  elements of the two `loop` lists
  uint8_t reserved1264[8];       // 1264
  int32_t LoopCycle[2];          // 1272  current element number of the two `loop` lists
  uint8_t reserved1280[8];       // 1280
  int32_t WFOSelect;             // 1288  the walk-forward cycle to run alone; negative counts from the last; 0 = all
  int32_t PrintSelect;           // 1292  digits selecting the training step that prints (cycle, loops, parameter, step)
  int32_t MoreSteps;             // 1296  the optimiser has more steps
  int32_t LoopTraining;          // 1300  the loop element being trained; 0 = none
  int32_t AssetCount;            // 1304  assets loaded for the run
  double ParameterValue;         // 1308  value of the current optimisation step
  double CycleProfitMax;         // 1316  highest net result of the current cycle so far, account currency
  double CycleProfitMin;         // 1324  lowest net result of the current cycle so far, account currency
  int32_t CycleStartBar;         // 1332  first bar of the current walk-forward cycle
  int32_t TrainWindow;           // 1336  bars of the training part of a data split
  int32_t TestWindow;            // 1340  bars of one test part of a data split
  uint8_t reserved1344[4];       // 1344
  int32_t UserBarMode;           // 1348  0: bars on the `BarPeriod` grid; else the script decides where bars end (live)
  int32_t AssetLoop;             // 1352  a script loop over assets, trades or components runs
  int32_t PhantomCount;          // 1356  open phantom trades
  int32_t FailedExits;           // 1360  exits that the broker refused in this run
  int32_t ComponentCounter;      // 1364  numbers of the long component records of the run
  int32_t EndBar;                // 1368  last bar of the simulation
  int32_t OrderBookRow;          // 1372  first row of the current order book in its data set
  void* SpareBarArray;           // 1376  (host) a further per-bar array, freed with the others
  uint8_t reserved1380[8];       // 1380
  int32_t TimePeriod;            // 1388  period of the last indicator call, bars
  double* LastSeries;            // 1392  the series of the last `series` or indicator call
  double* DailyTimes;            // 1396  OLE date per day of the run (`RunDays` entries)
  double* DailyEquity;           // 1400  equity per day of the run, account currency
  int32_t RSession;              // 1404  R session handle
  char* ParameterText;           // 1408  trained parameters of the cycle (the ".par" file's text)
  char* FactorText;              // 1412  trained factors of the cycle (the ".fac" file's text)
  char* RuleText;                // 1416  trained rules of the cycle (the ".c" file's text)
  char* ExtraText;               // 1420  a fourth text buffer of trained data
  uint8_t reserved1424[8];       // 1424
  TradeRecord* CurrentTrade;     // 1432  the current trade (in trade loops and trade functions)
  AssetRecord* CurrentAsset;     // 1436  the current asset's record: prices, spread, `_PIP`, `_PIPCost`, `_LotAmount` ...
  BarTimeRecord* BarTimes;       // 1440  bar time records, one per bar
  float* EquityCurve;            // 1444  equity per bar (floats)
  double* ProfitCurve;           // 1448  equity per bar averaged over sample cycles
  double* DrawdownCurve;         // 1452  drawdown per bar averaged over sample cycles
  double* DrawdownQuantiles;     // 1456  Monte Carlo drawdowns at 5%, 10% ... 100% (20 values)
  const char* AlgoName;          // 1460  the current algorithm name ("" when none)
  const char* ScriptName;        // 1464  the script's name
  const char* SecondSource;      // 1468  second source of a compiled-code file
  const char* AssetListName;     // 1472  name of the asset list of the run
  const char* TradeListFile;     // 1476  the trade list file of the run; null = none
  const char* CommandText;       // 1480  the "-d" text of the command line, or the history file named on it
  char* HistorySuffix;           // 1484  a suffix added to the names of history files (16 bytes)
  const char* AccountText;       // 1488  (host) main-window text: selected account name
  const char* FactorFileName;    // 1492  name of the factor file
  const char* RTermPathText;     // 1496  (host) main-window text: RTermPath setting
  const char* PythonPathText;    // 1500  (host) main-window text: PythonPath setting
  const char* DailyPnlFile;      // 1504  (host) file of the daily P&L export; null = none
  void* AssetNames;              // 1508  the run's asset names, for `loop`
  char* OrphanText;              // 1512  (host) last potential orphan report, "" after a reset
  const char* WebFolderText;     // 1516  (host) main-window text: WebFolder setting
  const char* UnderlyingRoot;    // 1520  root name of the current underlying
  const char* ContextText;       // 1524  `debuginfo` text added to error messages; null = none
  uint8_t reserved1528[4];       // 1528
  char* SelectedAsset;           // 1532  the asset selected in the window (64 bytes)
  const char* BrokerText;        // 1536  (host) main-window text: selected broker name
  double CycleProfitFactors[8];  // 1540  profit factor per sample cycle; later cycles in the last
  double CurveScale;             // 1604  drawdown factor of the CBI comparison; 0 counts as 1
  int32_t PlotScale;             // 1612  pixels per bar of charts (default 5)
  int32_t PlotWidth;             // 1616  most pixels of a chart's width (default 2048)
  int32_t PlotHeight1;           // 1620  pixel height of the price chart (default 480)
  int32_t PlotHeight2;           // 1624  pixel height of each further chart panel (default 160)
  int32_t reserved1628;          // 1628  chart values that no reader takes
  int32_t reserved1632;          // 1632  (reset to 0)
  int32_t reserved1636;          // 1636  (reset to 0x1000000)
  int32_t ColorUp;               // 1640  colour of rising candles, 0xRRGGBB
  int32_t ColorDown;             // 1644  colour of falling candles, 0xRRGGBB
  int32_t ColorEquity;           // 1648  colour of the equity curve, 0xRRGGBB
  int32_t ColorDD;               // 1652  colour of the drawdown curve, 0xRRGGBB
  int32_t ColorWin;              // 1656  colour of winning trades' lines, 0xRRGGBB
  int32_t ColorLoss;             // 1660  colour of losing trades' lines, 0xRRGGBB
  uint8_t reserved1664[8];       // 1664
  int32_t ParChartColors[3];     // 1672  objective, win, loss colours of the training page
  uint32_t PanelColors[6];       // 1684  control panel colours
  int32_t reserved1708;          // 1708  a setting that no reader takes (reset to 60)
  uint32_t CurveFlags;           // 1712  0x400: no capital in the per-bar curves
  uint8_t reserved1716[4];       // 1716
  int32_t StepInterval;          // 1720  milliseconds between automatic steps while paused
  uint32_t PlotMode;             // 1724  PLOT_... bits of flags.h
  int32_t PlotDate;              // 1728  first plotted day, YYYYMMDD; 0 = none
  int32_t PlotBars;              // 1732  bars to plot; negative = the last ones
  int32_t PlotStartBar;          // 1736  first plotted bar; 0 = automatic
  uint8_t reserved1740[32];      // 1740
  int32_t StatusSaveMode;        // 1772  what the trade status file keeps
  uint32_t BrokerPatch;          // 1776  bits that patch values a broker sends
  uint32_t ModeFlags;            // 1780  MODE_... bits: set with `set`, cleared with `reset`, tested with `mode`
  uint32_t RunState;             // 1784  RUN_... bits of the run, tested with `is`
  uint32_t TrainPhase;           // 1788  PHASE_... bits of the training phase
  uint32_t StatusFlags;          // 1792  step, stop, pause and error bits
  uint32_t DataFlags;            // 1796  price data kind and per-run bits
  RuntimeFunctionTable* FunctionTable;  // 1800  the runtime function table for strategy libraries
  void* RLibrary;                // 1804  R library handle
  AssetRecord* RunAsset;         // 1808  first asset of the run
  void* WindowHandle;            // 1812  the main window at the last global reset
  double DeepestDrawdown;        // 1816  deepest drawdown reported by the live analysis, account currency
  double CbiResult;              // 1824  last CBI figure of the live drawdown analysis, percent
  uint8_t reserved1832[28];      // 1832
  double rAroonDown;             // 1860  Aroon down of `Aroon`
  double rAroonUp;               // 1868  Aroon up of `Aroon`
  double rRealUpperBand;         // 1876  upper band of `BBands`, `Keltner`, `DChannel`
  double rRealMiddleBand;        // 1884  middle band of `BBands`, `Keltner`
  double rRealLowerBand;         // 1892  lower band of `BBands`, `Keltner`, `DChannel`
  double rInPhase;               // 1900  in-phase part of `HTPhasor`
  double rQuadrature;            // 1908  quadrature part of `HTPhasor`
  double rSine;                  // 1916  sine of `HTSine`
  double rLeadSine;              // 1924  lead sine of `HTSine`
  double rMACD;                  // 1932  MACD line of the `MACD` functions
  double rMACDSignal;            // 1940  signal line of the `MACD` functions
  double rMACDHist;              // 1948  histogram of the `MACD` functions
  double rMAMA;                  // 1956  MAMA line of `MAMA`
  double rFAMA;                  // 1964  FAMA line of `MAMA`
  double rMin;                   // 1972  lowest value of `MinMax`
  double rMax;                   // 1980  highest value of `MinMax`
  double rMinIdx;                // 1988  offset of the lowest value of `MinMax`, `MinMaxIndex`
  double rMaxIdx;                // 1996  offset of the highest value of `MinMax`, `MinMaxIndex`
  double rSlowK;                 // 2004  slow K of `Stoch`
  double rSlowD;                 // 2012  slow D of `Stoch`
  double rFastK;                 // 2020  fast K of `StochF`, `StochRSI`
  double rFastD;                 // 2028  fast D of `StochF`, `StochRSI`
  double rDominantPeriod;        // 2036  dominant cycle period, bars
  double rDominantPhase;         // 2044  dominant cycle phase
  double rTeeth;                 // 2052  teeth line of `Alligator`
  double rLips;                  // 2060  lips line of `Alligator`
  double rJaw;                   // 2068  jaw line of `Alligator`
  double ZmaLeastError;          // 2076  least error of the last `ZMA` gain search
  double ZmaEma;                 // 2084  the EMA of the last `ZMA`
  double rPeak;                  // 2092  bars since the last `ZigZag` pivot
  double rSlope;                 // 2100  slope of the last `ZigZag` leg
  double rSign;                  // 2108  direction of the current `ZigZag` leg or `SAR`: 1 up or long, -1 down or short
  double rLength;                // 2116  length of the last `ZigZag` leg, bars
  double rMean;                  // 2124  mean of the last `Moment`, `zscore`
  double rMomentum;              // 2132  strength in percent of the last signal test (`crossOver`, `peak` ...)
  double rTenkan;                // 2140  Tenkan line of `Ichimoku`
  double rKijun;                 // 2148  Kijun line of `Ichimoku`
  double rSenkouA;               // 2156  Senkou A line of `Ichimoku`
  double rSenkouB;               // 2164  Senkou B line of `Ichimoku`
  uint8_t reserved2172[8];       // 2172
  int32_t rIdx;                  // 2180  bar number of the highest high of `HH`
  int32_t rIdxLow;               // 2184  bar number of the lowest low of `LL`
  int32_t NeuralModelCounter;    // 2188  next model number of the advise functions' `neural` method
  double PatternCount;           // 2192  minimum occurrences of a trained pattern; 0 = 4
  double PatternRate;            // 2200  minimum win rate of a trained pattern, percent; 0 = 50
  uint8_t reserved2208[20];      // 2208
};

#pragma pack(pop)

#define TAVRO_STATE_AT(field, off) \
  static_assert(offsetof(GlobalState, field) == (off), #field)
TAVRO_STATE_AT(Lots, 0);
TAVRO_STATE_AT(Margin, 8);
TAVRO_STATE_AT(Risk, 16);
TAVRO_STATE_AT(Capital, 24);
TAVRO_STATE_AT(MaxRequests, 340);
TAVRO_STATE_AT(Stop, 32);
TAVRO_STATE_AT(Trail, 40);
TAVRO_STATE_AT(TrailSlope, 48);
TAVRO_STATE_AT(TrailLock, 56);
TAVRO_STATE_AT(TrailStep, 64);
TAVRO_STATE_AT(TakeProfit, 72);
TAVRO_STATE_AT(Entry, 80);
TAVRO_STATE_AT(OrderDelay, 88);
TAVRO_STATE_AT(ExitBars, 96);
TAVRO_STATE_AT(EntryBars, 100);
TAVRO_STATE_AT(TradeMode, 104);
TAVRO_STATE_AT(OptionFlags, 108);
TAVRO_STATE_AT(AlertResult, 112);
TAVRO_STATE_AT(Slippage, 120);
TAVRO_STATE_AT(BarPeriod, 128);
TAVRO_STATE_AT(RoundStep, 136);
TAVRO_STATE_AT(FuzzyRange, 144);
TAVRO_STATE_AT(FuzzyLevel, 152);
TAVRO_STATE_AT(GapDays, 160);
TAVRO_STATE_AT(MonteCarloRuns, 168);
TAVRO_STATE_AT(Confidence, 172);
TAVRO_STATE_AT(ConfidenceDrawdown, 176);
TAVRO_STATE_AT(StopFactor, 184);
TAVRO_STATE_AT(OrderLimit, 192);
TAVRO_STATE_AT(TrailPercent, 200);
TAVRO_STATE_AT(PriceMultiplier, 208);
TAVRO_STATE_AT(PriceOffset, 216);
TAVRO_STATE_AT(NumCores, 224);
TAVRO_STATE_AT(CoreNumber, 228);
TAVRO_STATE_AT(TrainMode, 248);
TAVRO_STATE_AT(FillMode, 252);
TAVRO_STATE_AT(HistoryStride, 256);
TAVRO_STATE_AT(MarketMinutes, 260);
TAVRO_STATE_AT(NowTime, 264);
TAVRO_STATE_AT(SpreadFactor, 272);
TAVRO_STATE_AT(StartMarket, 280);
TAVRO_STATE_AT(EndMarket, 284);
TAVRO_STATE_AT(MaxLong, 288);
TAVRO_STATE_AT(MaxShort, 292);
TAVRO_STATE_AT(ReportScale, 296);
TAVRO_STATE_AT(LogNumber, 304);
TAVRO_STATE_AT(EntryFlags, 308);
TAVRO_STATE_AT(AccountSymbol, 312);
TAVRO_STATE_AT(AccountDigit, 316);
TAVRO_STATE_AT(PoolStop, 320);
TAVRO_STATE_AT(Amount, 328);
TAVRO_STATE_AT(CoreHandOff, 336);
TAVRO_STATE_AT(OrderDuration, 348);
TAVRO_STATE_AT(ComboLeg, 356);
TAVRO_STATE_AT(CurrentCombo, 360);
TAVRO_STATE_AT(LongStatus, 364);
TAVRO_STATE_AT(ShortStatus, 368);
TAVRO_STATE_AT(Stats, 372);
TAVRO_STATE_AT(MaxOpenTrades, 660);
TAVRO_STATE_AT(ProfitPeak, 664);
TAVRO_STATE_AT(EquityPeak, 672);
TAVRO_STATE_AT(EquityLow, 680);
TAVRO_STATE_AT(BarRangeBars, 688);
TAVRO_STATE_AT(ProfitPeakBar, 696);
TAVRO_STATE_AT(EquityPeakBar, 700);
TAVRO_STATE_AT(EquityLowBar, 704);
TAVRO_STATE_AT(LongestDrawdownStart, 708);
TAVRO_STATE_AT(WinStreak, 712);
TAVRO_STATE_AT(LossStreak, 716);
TAVRO_STATE_AT(WinStreakSum, 720);
TAVRO_STATE_AT(LossStreakSum, 728);
TAVRO_STATE_AT(MeanMargin, 736);
TAVRO_STATE_AT(LastQuoteTime, 744);
TAVRO_STATE_AT(NextBarEnd, 752);
TAVRO_STATE_AT(BarRangeSum, 760);
TAVRO_STATE_AT(HistoryRequestSize, 768);
TAVRO_STATE_AT(SplitFactor, 772);
TAVRO_STATE_AT(HistoryStart, 776);
TAVRO_STATE_AT(DrawdownLow, 784);
TAVRO_STATE_AT(DrawdownLowBar, 792);
TAVRO_STATE_AT(AssetsListed, 796);
TAVRO_STATE_AT(StartBalance, 800);
TAVRO_STATE_AT(MarginValue, 824);
TAVRO_STATE_AT(MarginSum, 832);
TAVRO_STATE_AT(RiskTotal, 840);
TAVRO_STATE_AT(WinValue, 848);
TAVRO_STATE_AT(LossValue, 856);
TAVRO_STATE_AT(Balance, 864);
TAVRO_STATE_AT(Equity, 872);
TAVRO_STATE_AT(ActiveTradeCount, 880);
TAVRO_STATE_AT(PendingCount, 884);
TAVRO_STATE_AT(OpenShortCount, 888);
TAVRO_STATE_AT(OpenLongCount, 892);
TAVRO_STATE_AT(WinningOpenCount, 896);
TAVRO_STATE_AT(LosingOpenCount, 900);
TAVRO_STATE_AT(SecuredWinCount, 904);
TAVRO_STATE_AT(BarZone, 916);
TAVRO_STATE_AT(BarOffset, 920);
TAVRO_STATE_AT(TimeFrame, 924);
TAVRO_STATE_AT(FrameOffset, 928);
TAVRO_STATE_AT(NumTotalCycles, 932);
TAVRO_STATE_AT(SampleCycles, 936);
TAVRO_STATE_AT(NumTrainCycles, 940);
TAVRO_STATE_AT(NumWFOCycles, 944);
TAVRO_STATE_AT(NumYears, 948);
TAVRO_STATE_AT(NumDays, 952);
TAVRO_STATE_AT(StartDate, 956);
TAVRO_STATE_AT(EndDate, 960);
TAVRO_STATE_AT(StartWeek, 964);
TAVRO_STATE_AT(EndWeek, 968);
TAVRO_STATE_AT(UpdateDays, 972);
TAVRO_STATE_AT(BarsSetting, 976);
TAVRO_STATE_AT(UnstablePeriod, 980);
TAVRO_STATE_AT(LookBack, 984);
TAVRO_STATE_AT(DataSplit, 988);
TAVRO_STATE_AT(SkipPeriod, 992);
TAVRO_STATE_AT(DetrendMode, 996);
TAVRO_STATE_AT(WeekendMode, 1000);
TAVRO_STATE_AT(SeriesFactor, 1004);
TAVRO_STATE_AT(FitWeightRatio, 1008);
TAVRO_STATE_AT(FitWeightScale, 1016);
TAVRO_STATE_AT(EdgeWeight, 1024);
TAVRO_STATE_AT(EdgeWeight2, 1032);
TAVRO_STATE_AT(OptFRatio, 1040);
TAVRO_STATE_AT(FitWeight, 1048);
TAVRO_STATE_AT(FrameFactor, 1052);
TAVRO_STATE_AT(WFOPeriod, 1056);
TAVRO_STATE_AT(ResultButtonLabel, 1060);
TAVRO_STATE_AT(DayCounter, 1064);
TAVRO_STATE_AT(RunDays, 1068);
TAVRO_STATE_AT(RetrainDays, 1072);
TAVRO_STATE_AT(SessionStart, 1076);
TAVRO_STATE_AT(reserved1084, 1084);
TAVRO_STATE_AT(NowOffset, 1100);
TAVRO_STATE_AT(CurrentContract, 1108);
TAVRO_STATE_AT(DownloadRetries, 1112);
TAVRO_STATE_AT(OutlierRatio, 1116);
TAVRO_STATE_AT(PollPeriod, 1124);
TAVRO_STATE_AT(PriceSmoothing, 1128);
TAVRO_STATE_AT(HistoryTimeShift, 1132);
TAVRO_STATE_AT(TockInterval, 1136);
TAVRO_STATE_AT(ExpiryTime, 1140);
TAVRO_STATE_AT(SliderBlock, 1144);
TAVRO_STATE_AT(ProgressPercent, 1176);
TAVRO_STATE_AT(ProgressSecond, 1180);
TAVRO_STATE_AT(InfoText, 1184);
TAVRO_STATE_AT(FirstBar, 1188);
TAVRO_STATE_AT(NumBars, 1192);
TAVRO_STATE_AT(MaxBars, 1196);
TAVRO_STATE_AT(RunMinutes, 1200);
TAVRO_STATE_AT(CurrentBar, 1208);
TAVRO_STATE_AT(TotalCycle, 1212);
TAVRO_STATE_AT(SampleCycle, 1216);
TAVRO_STATE_AT(OptimizeCalls, 1224);
TAVRO_STATE_AT(NumParameters, 1228);
TAVRO_STATE_AT(StepCycle, 1232);
TAVRO_STATE_AT(ParCycle, 1236);
TAVRO_STATE_AT(TrainCycle, 1240);
TAVRO_STATE_AT(WFOCycle, 1244);
TAVRO_STATE_AT(StartBar, 1248);
TAVRO_STATE_AT(RunBars, 1252);
TAVRO_STATE_AT(LoopCount, 1256);
TAVRO_STATE_AT(LoopCycle, 1272);
TAVRO_STATE_AT(WFOSelect, 1288);
TAVRO_STATE_AT(PrintSelect, 1292);
TAVRO_STATE_AT(MoreSteps, 1296);
TAVRO_STATE_AT(LoopTraining, 1300);
TAVRO_STATE_AT(AssetCount, 1304);
TAVRO_STATE_AT(ParameterValue, 1308);
TAVRO_STATE_AT(CycleProfitMax, 1316);
TAVRO_STATE_AT(CycleProfitMin, 1324);
TAVRO_STATE_AT(CycleStartBar, 1332);
TAVRO_STATE_AT(TrainWindow, 1336);
TAVRO_STATE_AT(TestWindow, 1340);
TAVRO_STATE_AT(UserBarMode, 1348);
TAVRO_STATE_AT(AssetLoop, 1352);
TAVRO_STATE_AT(PhantomCount, 1356);
TAVRO_STATE_AT(FailedExits, 1360);
TAVRO_STATE_AT(ComponentCounter, 1364);
TAVRO_STATE_AT(EndBar, 1368);
TAVRO_STATE_AT(OrderBookRow, 1372);
TAVRO_STATE_AT(SpareBarArray, 1376);
TAVRO_STATE_AT(TimePeriod, 1388);
TAVRO_STATE_AT(LastSeries, 1392);
TAVRO_STATE_AT(DailyTimes, 1396);
TAVRO_STATE_AT(DailyEquity, 1400);
TAVRO_STATE_AT(RSession, 1404);
TAVRO_STATE_AT(ParameterText, 1408);
TAVRO_STATE_AT(FactorText, 1412);
TAVRO_STATE_AT(RuleText, 1416);
TAVRO_STATE_AT(ExtraText, 1420);
TAVRO_STATE_AT(CurrentTrade, 1432);
TAVRO_STATE_AT(CurrentAsset, 1436);
TAVRO_STATE_AT(BarTimes, 1440);
TAVRO_STATE_AT(EquityCurve, 1444);
TAVRO_STATE_AT(ProfitCurve, 1448);
TAVRO_STATE_AT(DrawdownCurve, 1452);
TAVRO_STATE_AT(DrawdownQuantiles, 1456);
TAVRO_STATE_AT(AlgoName, 1460);
TAVRO_STATE_AT(ScriptName, 1464);
TAVRO_STATE_AT(SecondSource, 1468);
TAVRO_STATE_AT(AssetListName, 1472);
TAVRO_STATE_AT(TradeListFile, 1476);
TAVRO_STATE_AT(CommandText, 1480);
TAVRO_STATE_AT(HistorySuffix, 1484);
TAVRO_STATE_AT(AccountText, 1488);
TAVRO_STATE_AT(FactorFileName, 1492);
TAVRO_STATE_AT(RTermPathText, 1496);
TAVRO_STATE_AT(PythonPathText, 1500);
TAVRO_STATE_AT(DailyPnlFile, 1504);
TAVRO_STATE_AT(AssetNames, 1508);
TAVRO_STATE_AT(OrphanText, 1512);
TAVRO_STATE_AT(WebFolderText, 1516);
TAVRO_STATE_AT(UnderlyingRoot, 1520);
TAVRO_STATE_AT(ContextText, 1524);
TAVRO_STATE_AT(SelectedAsset, 1532);
TAVRO_STATE_AT(BrokerText, 1536);
TAVRO_STATE_AT(PlotScale, 1612);
TAVRO_STATE_AT(PlotWidth, 1616);
TAVRO_STATE_AT(PlotHeight1, 1620);
TAVRO_STATE_AT(PlotHeight2, 1624);
TAVRO_STATE_AT(reserved1632, 1632);
TAVRO_STATE_AT(reserved1636, 1636);
TAVRO_STATE_AT(ColorUp, 1640);
TAVRO_STATE_AT(ColorDown, 1644);
TAVRO_STATE_AT(ColorEquity, 1648);
TAVRO_STATE_AT(ColorDD, 1652);
TAVRO_STATE_AT(ColorWin, 1656);
TAVRO_STATE_AT(ColorLoss, 1660);
TAVRO_STATE_AT(ParChartColors, 1672);
TAVRO_STATE_AT(PanelColors, 1684);
TAVRO_STATE_AT(reserved1708, 1708);
TAVRO_STATE_AT(CurveFlags, 1712);
TAVRO_STATE_AT(CycleProfitFactors, 1540);
TAVRO_STATE_AT(CurveScale, 1604);
TAVRO_STATE_AT(StepInterval, 1720);
TAVRO_STATE_AT(PlotMode, 1724);
TAVRO_STATE_AT(PlotDate, 1728);
TAVRO_STATE_AT(PlotBars, 1732);
TAVRO_STATE_AT(PlotStartBar, 1736);
TAVRO_STATE_AT(StatusSaveMode, 1772);
TAVRO_STATE_AT(BrokerPatch, 1776);
TAVRO_STATE_AT(ModeFlags, 1780);
TAVRO_STATE_AT(RunState, 1784);
TAVRO_STATE_AT(TrainPhase, 1788);
TAVRO_STATE_AT(StatusFlags, 1792);
TAVRO_STATE_AT(DataFlags, 1796);
TAVRO_STATE_AT(FunctionTable, 1800);
TAVRO_STATE_AT(RLibrary, 1804);
TAVRO_STATE_AT(RunAsset, 1808);
TAVRO_STATE_AT(WindowHandle, 1812);
TAVRO_STATE_AT(DeepestDrawdown, 1816);
TAVRO_STATE_AT(CbiResult, 1824);
TAVRO_STATE_AT(rAroonDown, 1860);
TAVRO_STATE_AT(rAroonUp, 1868);
TAVRO_STATE_AT(rRealUpperBand, 1876);
TAVRO_STATE_AT(rRealMiddleBand, 1884);
TAVRO_STATE_AT(rRealLowerBand, 1892);
TAVRO_STATE_AT(rInPhase, 1900);
TAVRO_STATE_AT(rQuadrature, 1908);
TAVRO_STATE_AT(rSine, 1916);
TAVRO_STATE_AT(rLeadSine, 1924);
TAVRO_STATE_AT(rMACD, 1932);
TAVRO_STATE_AT(rMACDSignal, 1940);
TAVRO_STATE_AT(rMACDHist, 1948);
TAVRO_STATE_AT(rMAMA, 1956);
TAVRO_STATE_AT(rFAMA, 1964);
TAVRO_STATE_AT(rMin, 1972);
TAVRO_STATE_AT(rMax, 1980);
TAVRO_STATE_AT(rMinIdx, 1988);
TAVRO_STATE_AT(rMaxIdx, 1996);
TAVRO_STATE_AT(rSlowK, 2004);
TAVRO_STATE_AT(rSlowD, 2012);
TAVRO_STATE_AT(rFastK, 2020);
TAVRO_STATE_AT(rFastD, 2028);
TAVRO_STATE_AT(rDominantPeriod, 2036);
TAVRO_STATE_AT(rDominantPhase, 2044);
TAVRO_STATE_AT(rTeeth, 2052);
TAVRO_STATE_AT(rLips, 2060);
TAVRO_STATE_AT(rJaw, 2068);
TAVRO_STATE_AT(ZmaLeastError, 2076);
TAVRO_STATE_AT(ZmaEma, 2084);
TAVRO_STATE_AT(rPeak, 2092);
TAVRO_STATE_AT(rSlope, 2100);
TAVRO_STATE_AT(rSign, 2108);
TAVRO_STATE_AT(rLength, 2116);
TAVRO_STATE_AT(rMean, 2124);
TAVRO_STATE_AT(rMomentum, 2132);
TAVRO_STATE_AT(rTenkan, 2140);
TAVRO_STATE_AT(rKijun, 2148);
TAVRO_STATE_AT(rSenkouA, 2156);
TAVRO_STATE_AT(rSenkouB, 2164);
TAVRO_STATE_AT(rIdx, 2180);
TAVRO_STATE_AT(rIdxLow, 2184);
TAVRO_STATE_AT(NeuralModelCounter, 2188);
TAVRO_STATE_AT(PatternCount, 2192);
TAVRO_STATE_AT(PatternRate, 2200);
#undef TAVRO_STATE_AT
static_assert(sizeof(GlobalState) == 2228, "GlobalState is 2,228 bytes");

// The most processes (cores) one training run uses, the main process included;
// NumCores and the walk-forward cores are cut to it.
constexpr int kMaxTrainProcesses = 72;

// ---------------------------------------------------------------------------
// The process-wide record. Scripts see the pointer as the variable `g`.
extern GlobalState globalState;
extern GlobalState* g;

// The run-mode and stop vocabulary: every part of the program asks these
// instead of testing the bits itself. The window's own stop (its run mode back
// to idle) is added by runStopped in engine/state/stop_check.h.
inline bool isTradeRun() { return (g->RunState & kRunTrade) != 0; }
inline bool isTrainRun() { return (g->RunState & kRunTrain) != 0; }
inline bool isTestRun() { return (g->RunState & kRunTest) != 0; }
inline bool isSetupCall() { return (g->RunState & kRunSetup) != 0; }  // the set-up call of `run`
inline bool isLookBack() { return (g->RunState & kRunLookBack) != 0; }
inline bool isCycleActive() { return (g->RunState & kRunActive) != 0; }
// A stop was asked for (Stop, a fatal error, a crash, or the session's cleanup).
inline bool stopRequested() { return (g->StatusFlags & kStatusStopped) != 0; }
// A stop was asked for or no cycle is active: the steps of a bar then do
// nothing. One test of both bits, as the bar loop asks it several times a bar.
inline bool stoppedOrIdle() { return ((g->StatusFlags & kStatusStopped) | (~g->RunState & kRunActive)) != 0; }

// Size of each of the four engine text buffers (+1408..+1420).
constexpr uint32_t kEngineTextSize = 0x100000;

// The runtime function table that the global reset publishes at +1800;
// set by the script linkage when it fills the table.
void setFunctionTable(RuntimeFunctionTable* table);

// The global reset. Clears all 2,228 bytes, sets the pointers and defaults,
// calls the cycle reset, and with keep non-zero restores the fields that
// survive a Train to Test switch or the next total cycle (RunState,
// TotalCycle, SessionStart, the bar arrays and their sizes, the R session,
// AssetCount, HistoryStride and kStatusKept), then zeroes the profit and
// drawdown curves over MaxBars entries.
void initGlobalState(int keep);

// The cycle reset, at the start of every cycle: the settings that a script
// changes per cycle go back to their defaults; all others stay.
void resetCycleDefaults();

// The zeroed stand-in that `CurrentContract` points to while no contract is
// selected (never null). The contract code clears it before it points there.
ContractEntry* emptyContract();

}  // namespace engine
