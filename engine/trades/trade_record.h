// The trade record `TradeRecord`: one trade of the run, handed out from the
// trade pool. Scripts read it through `CurrentTrade` and the trade loops, and
// the trade status file stores its first 244 bytes byte for byte, so the layout
// is fixed and declared only here, with one static_assert per offset that other
// code relies on. 32-bit little-endian layout; prices are in the asset's price
// unit. Also the trade's flag bits, the bits of its second flag word and of
// its contract kind.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

struct ComponentStatus;

static_assert(sizeof(void*) == 4, "TradeRecord is a 32-bit layout: build with -m32");

// A trade management function: called with the trade's eight parameters.
using TradeFunction = int (*)(double, double, double, double, double, double, double, double);

#pragma pack(push, 4)

struct TradeRecord {
  float EntryPrice;        // 0    requested entry while pending, fill price once open
  float Price;             // 4    current price while open, exit price once closed
  float Profit;            // 8    current value in account currency
  float EntryLimit;        // 12   0 = market entry; else the level of a stop or limit entry
  float TakeProfit;        // 16   distance at entry, price level once open; 0 = none
  float TrailLock;         // 20   trail lock fraction
  float StopLevel;         // 24  stop price level; 0 = none
  float StopDistance;      // 28   signed towards the loss side once open
  float TrailLevel;        // 32   price at which trailing starts
  float TrailDistance;     // 36  distance of the trailing stop from the price
  float TrailSlope;        // 40   fraction
  float TrailStep;         // 44   fraction
  float Spread;            // 48   spread paid at entry (shorts); the current spread (longs)
  float MAE;               // 52   maximum adverse excursion
  float MFE;               // 56   maximum favourable excursion
  float Roll;              // 60   accumulated rollover
  float Slippage;          // 64   accumulated slippage in account currency
  float Units;             // 68   account currency per price unit and lot
  float TrailFactor;       // 72   the global percentage setting at entry / 100
  int32_t ExitBars;        // 76   exit time limit in bars; 0 = none
  int32_t EntryBars;       // 80   life of a pending entry in bars
  int32_t Lots;            // 84   lots still open
  int32_t EntryBar;        // 88  bar of the entry
  int32_t ExitBar;         // 92   while open: the bar of the latest TMF call
  int32_t Id;              // 96   broker order id, or the simulated id
  double EntryTime;        // 100  OLE date (UTC); pending: due time of a delayed entry
  double ExitTime;         // 108  OLE date (UTC) of the exit; 0 while open
  uint32_t Flags;          // 116  kTrade* bits
  float TmfParameters[8];  // 120
  double OrderLimit;       // 152  the order limit setting at entry
  uint8_t ExitState[40];   // 160  used by the exit and value code
  double CloseAttempts;    // 200
  double LastCloseTime;    // 208
  uint32_t ContractKind;   // 216  kContract* bits, combo leg << 9
  float Strike;            // 220
  float ContractPrice;     // 224
  double ContractTime;     // 228
  float MarginCost;        // 236  of the asset at opening
  float CommissionPerLot;  // 240  at opening
  // ---- the stored form ends here; the rest is run-time state
  ComponentStatus* Component;  // 244  the trade's asset is the component's asset
  TradeFunction Tmf;           // 248  null = none
  void* Extra;                 // 252  buffer owned by the trade (advise signals, broker id text)
  uint32_t Flags2;             // 256  kTrade2* bits
  float BrokerStop;            // 260  stop level last sent to the broker
  float FixedResult;           // 264  when not 0 it replaces the computed value
  int32_t TrailStepBar;        // 268  bar of the last trail step
  int32_t LotsAtEntry;         // 272  lots at the entry
};

#pragma pack(pop)

#define TAVRO_TRADE_AT(field, off) static_assert(offsetof(TradeRecord, field) == (off), #field)
TAVRO_TRADE_AT(EntryPrice, 0);
TAVRO_TRADE_AT(Price, 4);
TAVRO_TRADE_AT(Profit, 8);
TAVRO_TRADE_AT(EntryLimit, 12);
TAVRO_TRADE_AT(TakeProfit, 16);
TAVRO_TRADE_AT(TrailLock, 20);
TAVRO_TRADE_AT(StopLevel, 24);
TAVRO_TRADE_AT(StopDistance, 28);
TAVRO_TRADE_AT(TrailLevel, 32);
TAVRO_TRADE_AT(TrailDistance, 36);
TAVRO_TRADE_AT(TrailSlope, 40);
TAVRO_TRADE_AT(TrailStep, 44);
TAVRO_TRADE_AT(Spread, 48);
TAVRO_TRADE_AT(MAE, 52);
TAVRO_TRADE_AT(MFE, 56);
TAVRO_TRADE_AT(Roll, 60);
TAVRO_TRADE_AT(Slippage, 64);
TAVRO_TRADE_AT(Units, 68);
TAVRO_TRADE_AT(TrailFactor, 72);
TAVRO_TRADE_AT(ExitBars, 76);
TAVRO_TRADE_AT(EntryBars, 80);
TAVRO_TRADE_AT(Lots, 84);
TAVRO_TRADE_AT(EntryBar, 88);
TAVRO_TRADE_AT(ExitBar, 92);
TAVRO_TRADE_AT(Id, 96);
TAVRO_TRADE_AT(EntryTime, 100);
TAVRO_TRADE_AT(ExitTime, 108);
TAVRO_TRADE_AT(Flags, 116);
TAVRO_TRADE_AT(TmfParameters, 120);
TAVRO_TRADE_AT(OrderLimit, 152);
TAVRO_TRADE_AT(ExitState, 160);
TAVRO_TRADE_AT(CloseAttempts, 200);
TAVRO_TRADE_AT(LastCloseTime, 208);
TAVRO_TRADE_AT(ContractKind, 216);
TAVRO_TRADE_AT(Strike, 220);
TAVRO_TRADE_AT(ContractPrice, 224);
TAVRO_TRADE_AT(ContractTime, 228);
TAVRO_TRADE_AT(MarginCost, 236);
TAVRO_TRADE_AT(CommissionPerLot, 240);
TAVRO_TRADE_AT(Component, 244);
TAVRO_TRADE_AT(Tmf, 248);
TAVRO_TRADE_AT(Extra, 252);
TAVRO_TRADE_AT(Flags2, 256);
TAVRO_TRADE_AT(BrokerStop, 260);
TAVRO_TRADE_AT(FixedResult, 264);
TAVRO_TRADE_AT(TrailStepBar, 268);
TAVRO_TRADE_AT(LotsAtEntry, 272);
#undef TAVRO_TRADE_AT
static_assert(sizeof(TradeRecord) == 276, "TradeRecord is 276 bytes");

// Bytes of a record that the trade status file stores.
constexpr size_t kTradeStoredSize = 244;
static_assert(offsetof(TradeRecord, Component) == kTradeStoredSize, "stored form");

// ---------------------------------------------------------------------------
// Flags (+116).
constexpr uint32_t kTradeShort = 0x1;  // clear = long
constexpr uint32_t kTradeOpen = 0x2;
constexpr uint32_t kTradeBrokerClosed = 0x4;    // closed at the broker
constexpr uint32_t kTradeExpired = 0x8;         // exit reason "Expired"
constexpr uint32_t kTradeExitRequested = 0x10;  // exit at the next bar or due time
constexpr uint32_t kTradePending = 0x20;        // entry not yet opened
constexpr uint32_t kTradeDetrended = 0x40;
constexpr uint32_t kTradeTmfMark16 = 0x80;    // from the TMF's return bit 16
constexpr uint32_t kTradeTmfEvent = 0x100;    // TMF called for an entry or order event
constexpr uint32_t kTradeRemoved = 0x400;     // cancelled before it opened
constexpr uint32_t kTradeExitFailed = 0x800;  // live exit failed, retries pending
constexpr uint32_t kTradeNotFilled = 0x1000;
constexpr uint32_t kTradeScriptExit = 0x4000;  // reason bit: script-wide exit
constexpr uint32_t kTradePool = 0x8000;        // pool trade (virtual hedging)
constexpr uint32_t kTradePhantom = 0x10000;    // simulated only
constexpr uint32_t kTradeVirtual = 0x18000;    // both: a virtual trade carried by a pool trade
constexpr uint32_t kTradeExercised = 0x20000;  // exit reason "Exercise"
constexpr uint32_t kTradeStop = 0x40000;       // exit reasons ...
constexpr uint32_t kTradeTarget = 0x80000;
constexpr uint32_t kTradeTime = 0x100000;
constexpr uint32_t kTradeSold = 0x200000;
constexpr uint32_t kTradeCancelled = 0x400000;
constexpr uint32_t kTradeGtc = 0x800000;         // good-till-cancelled order
constexpr uint32_t kTradeEntryFlag = 0x1000000;  // copied from the global entry flags
constexpr uint32_t kTradeStopEntry = 0x2000000;  // pending stop entry; clear = limit entry
constexpr uint32_t kTradeOpenByTmf = 0x4000000;
constexpr uint32_t kTradeExitByTmf = 0x8000000;  // exit reason "Exit"
constexpr uint32_t kTradeClosed = 0x10000000;    // exit reason "Closed" (externally)
constexpr uint32_t kTradeTmfMark8 = 0x20000000;  // from the TMF's return bit 8
constexpr uint32_t kTradeReverse = 0x40000000;   // exit reason "Reverse"

// Every exit reason. A trade with any of them has ended and was booked; it is
// never handed out again while it sits in the list of all trades. Cancelled and
// Exercise belong here although they came later than the others.
constexpr uint32_t kTradeExitBits = kTradeExpired | kTradeExercised | kTradeStop | kTradeTarget |
                                    kTradeTime | kTradeSold | kTradeCancelled | kTradeExitByTmf |
                                    kTradeClosed | kTradeReverse;
static_assert(kTradeExitBits == 0x587E0008, "exit-bit mask");

// Second flag word (+256).
constexpr uint32_t kTrade2Detrended = 0x40;    // detrended exit price
constexpr uint32_t kTrade2Held = 0x200;        // the TMF asked to hold
constexpr uint32_t kTrade2PartClosed = 0x400;  // a part was closed: its lots no longer grow by late fills
constexpr uint32_t kTrade2Dropped = 0x2000;    // dropped without an exit: slot free for reuse
constexpr uint32_t kTrade2InTmf = 0x80000000;  // entered while a TMF or `tick` ran

// Contract kind (+216).
constexpr uint32_t kContractCall = 0x1;
constexpr uint32_t kContractPut = 0x2;
constexpr uint32_t kContractOption = 0x3;
constexpr uint32_t kContractFuture = 0x20;
constexpr uint32_t kContractAny = 0x23;
constexpr uint32_t kComboLegMask = 0xE00;  // combo leg number << 9

inline bool tradeIsShort(const TradeRecord* t) { return (t->Flags & kTradeShort) != 0; }
inline bool tradeIsPool(const TradeRecord* t) { return (t->Flags & kTradeVirtual) == kTradePool; }
inline bool tradeHasExit(const TradeRecord* t) { return (t->Flags & kTradeExitBits) != 0; }

}  // namespace engine
