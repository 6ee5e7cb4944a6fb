// The asset record `AssetRecord` and the history record layouts beside the
// bar record (engine/assets/bar_record.h). Scripts and strategy libraries read
// the current asset's record through `CurrentAsset` and price history files
// hold these records, so every layout here is fixed and declared only here,
// with one static_assert per offset that other code relies on. 32-bit
// little-endian layouts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/assets/bar_record.h"

namespace engine {

static_assert(sizeof(void*) == 4, "AssetRecord is a 32-bit layout: build with -m32");

#pragma pack(push, 4)

// One quote of a ".t1" file: a positive price is an ask, a negative one a bid
// stored negated.
struct TickRecord {
  double time;
  float price;
};

// One row of a ".t2" order-book file.
struct OrderBookRecord {
  double time;
  float price;
  float volume;
};

// The 16-byte history record in memory: ticks hold ask and spread, contract
// chains the averaged underlying price and the summed value, single-price bar
// files high and low.
struct PricePairRecord {
  double time;
  float first;
  float second;
};

// An extra column of the asset list: a number, or a text of at most 7
// characters.
union ExtraColumn {
  double value;
  char text[8];
};

struct AssetRecord {
  double Price;             // 0    last ask price
  double Spread;            // 8    ask minus bid
  double RollLong;          // 16   rollover per lot and day
  double RollShort;         // 24  rollover per lot and day of a short position
  double PIP;               // 32   size of one pip in price units
  double PIPCost;           // 40   account-currency value of one pip per lot
  double MarginCost;        // 48   margin per lot; 0 = derived from Leverage
  double Leverage;          // 56  account value per unit of margin (buying power)
  double LotAmount;         // 64   contracts or units per lot
  double PriceMultiplier;   // 72   broker prices are multiplied by it when not 0
  double PriceOffset;       // 80   added after the multiplier
  double Commission;        // 88   per lot, may be negative
  double SlipMove;          // 96   next-bar move per slippage unit (Test)
  double InitialPrice;      // 104  Price when the record was validated
  double CurrencyStrength;  // 112  set by `ccySet`, read by `ccyMax` and `ccyMin`
  uint8_t reserved120[8];   // 120  fields of the trade code
  double Volume;            // 128  latest market volume from the broker
  double AskTime;           // 136  time of the last ask quote
  double BidTime;           // 144  time of the last bid quote
  double EntryLimit;        // 152
  double ExitLimit;         // 160
  double WinPayout;         // 168  percent, binary payout mode
  double LossPayout;        // 176  percent lost, binary payout mode
  double TickMidSum;        // 184  sum of the tick midpoints of the current bar
  uint8_t reserved192[48];  // 192  fields of the trade code
  double* OpenArray;        // 240  per-bar prices, one double per bar of the run
  double* CloseArray;       // 244  per-bar close prices
  double* HighArray;        // 248  per-bar high prices
  double* LowArray;         // 252  per-bar low prices
  double* MeanArray;        // 256  non-null once the bars are built
  double* ValueArray;       // 260  market value (spread or value column)
  double* VolumeArray;      // 264  market volume
  void* ContractChain;      // 268
  uint8_t** BarTickArray;   // 272  per bar, the first history record of the bar
  uint8_t* HistoryFirst;    // 276  oldest history record in memory
  uint8_t* HistoryEnd;      // 280  one past the newest
  uint8_t* HistoryBuffer;   // 284  the allocated buffer (owner)
  int32_t HistoryCount;     // 288
  int32_t FirstPriceBar;    // 292  -1 while unknown
  int32_t EndPriceBar;      // 296  -1 after "no prices" was reported
  int32_t LastPriceBar;     // 300  last bar in which a price arrived
  int32_t BarTicks;         // 304  prices received in the current bar
  int32_t BarsOffset;       // 308  BarOffset with which the bars were built
  int32_t MaxLots;          // 312  most lots of one entry; 0 = no limit
  uint32_t AssetFlags;      // 316  kAsset* bits
  int32_t DayBars;          // 320
  int32_t DayMark;          // 324
  int32_t NetPosition;      // 328  lots
  int32_t PoolPosition;     // 332
  int32_t ClosedExternally; // 336  externally closed lots
  int32_t PhantomPosition;  // 340
  int32_t HourZone;         // 344  -24 or less = none
  int32_t LastHour;         // 348
  int32_t MarketZone;       // 352  -24 or less = none
  int32_t ContractMultiplier;  // 356
  int32_t ContractCount;    // 360
  int32_t VirtualPosition;  // 364  signed lots of the virtual trades (virtual hedging)
  int32_t PoolReserve;      // 368  lots the pool may absorb without an order
  int32_t ContractIndex;    // 372
  double TickTime;          // 376  time of the latest price; with the six fields after it, that price as a BarRecord
  float TickHigh;           // 384  high of the latest price (tick records: the price)
  float TickLow;            // 388  low of the latest price (tick records: the price)
  float TickOpen;           // 392
  float TickClose;          // 396
  float TickValue;          // 400
  float TickVolume;         // 404
  char Name[16];            // 408  at most 15 characters
  char OrderSymbol[40];     // 424
  char PriceSymbol[40];     // 464
  char HistorySymbol[40];   // 504
  char OrderAccount[16];    // 544  empty = the selected account
  char PriceAccount[16];    // 560  account or price-source keyword
  char HistoryAccount[16];  // 576  account or download-source keyword
  ExtraColumn ExtraColumns[8];  // 592
  int32_t ContractStartRow; // 656  data set row at which the current chain starts
  uint32_t ContractDataset; // 660  chain data set: handle in bits 0-15, year of its ".t8" file in 16-31
  char ContractExchange[16];  // 664  exchange text of the chain
  uint8_t reserved680[40];  // 680
  uint32_t SourceFlags;     // 720  kSource* bits
  uint8_t reserved724[4];   // 724
};

#pragma pack(pop)

static_assert(offsetof(TickRecord, price) == 8 && sizeof(TickRecord) == 12, "TickRecord");
static_assert(offsetof(OrderBookRecord, volume) == 12 && sizeof(OrderBookRecord) == 16,
              "OrderBookRecord");
static_assert(offsetof(PricePairRecord, first) == 8 && offsetof(PricePairRecord, second) == 12 &&
                  sizeof(PricePairRecord) == 16,
              "PricePairRecord");
static_assert(sizeof(ExtraColumn) == 8, "ExtraColumn");

#define TAVRO_ASSET_AT(field, off) static_assert(offsetof(AssetRecord, field) == (off), #field)
TAVRO_ASSET_AT(Price, 0);
TAVRO_ASSET_AT(Spread, 8);
TAVRO_ASSET_AT(RollLong, 16);
TAVRO_ASSET_AT(RollShort, 24);
TAVRO_ASSET_AT(PIP, 32);
TAVRO_ASSET_AT(PIPCost, 40);
TAVRO_ASSET_AT(MarginCost, 48);
TAVRO_ASSET_AT(Leverage, 56);
TAVRO_ASSET_AT(LotAmount, 64);
TAVRO_ASSET_AT(PriceMultiplier, 72);
TAVRO_ASSET_AT(PriceOffset, 80);
TAVRO_ASSET_AT(Commission, 88);
TAVRO_ASSET_AT(SlipMove, 96);
TAVRO_ASSET_AT(InitialPrice, 104);
TAVRO_ASSET_AT(CurrencyStrength, 112);
TAVRO_ASSET_AT(Volume, 128);
TAVRO_ASSET_AT(AskTime, 136);
TAVRO_ASSET_AT(BidTime, 144);
TAVRO_ASSET_AT(EntryLimit, 152);
TAVRO_ASSET_AT(ExitLimit, 160);
TAVRO_ASSET_AT(WinPayout, 168);
TAVRO_ASSET_AT(LossPayout, 176);
TAVRO_ASSET_AT(TickMidSum, 184);
TAVRO_ASSET_AT(OpenArray, 240);
TAVRO_ASSET_AT(CloseArray, 244);
TAVRO_ASSET_AT(HighArray, 248);
TAVRO_ASSET_AT(LowArray, 252);
TAVRO_ASSET_AT(MeanArray, 256);
TAVRO_ASSET_AT(ValueArray, 260);
TAVRO_ASSET_AT(VolumeArray, 264);
TAVRO_ASSET_AT(ContractChain, 268);
TAVRO_ASSET_AT(BarTickArray, 272);
TAVRO_ASSET_AT(HistoryFirst, 276);
TAVRO_ASSET_AT(HistoryEnd, 280);
TAVRO_ASSET_AT(HistoryBuffer, 284);
TAVRO_ASSET_AT(HistoryCount, 288);
TAVRO_ASSET_AT(FirstPriceBar, 292);
TAVRO_ASSET_AT(EndPriceBar, 296);
TAVRO_ASSET_AT(LastPriceBar, 300);
TAVRO_ASSET_AT(BarTicks, 304);
TAVRO_ASSET_AT(BarsOffset, 308);
TAVRO_ASSET_AT(MaxLots, 312);
TAVRO_ASSET_AT(AssetFlags, 316);
TAVRO_ASSET_AT(DayBars, 320);
TAVRO_ASSET_AT(DayMark, 324);
TAVRO_ASSET_AT(NetPosition, 328);
TAVRO_ASSET_AT(PoolPosition, 332);
TAVRO_ASSET_AT(ClosedExternally, 336);
TAVRO_ASSET_AT(PhantomPosition, 340);
TAVRO_ASSET_AT(HourZone, 344);
TAVRO_ASSET_AT(LastHour, 348);
TAVRO_ASSET_AT(MarketZone, 352);
TAVRO_ASSET_AT(ContractMultiplier, 356);
TAVRO_ASSET_AT(ContractCount, 360);
TAVRO_ASSET_AT(VirtualPosition, 364);
TAVRO_ASSET_AT(PoolReserve, 368);
TAVRO_ASSET_AT(ContractIndex, 372);
TAVRO_ASSET_AT(TickTime, 376);
TAVRO_ASSET_AT(TickHigh, 384);
TAVRO_ASSET_AT(TickLow, 388);
TAVRO_ASSET_AT(TickOpen, 392);
TAVRO_ASSET_AT(TickClose, 396);
TAVRO_ASSET_AT(TickValue, 400);
TAVRO_ASSET_AT(TickVolume, 404);
TAVRO_ASSET_AT(Name, 408);
TAVRO_ASSET_AT(OrderSymbol, 424);
TAVRO_ASSET_AT(PriceSymbol, 464);
TAVRO_ASSET_AT(HistorySymbol, 504);
TAVRO_ASSET_AT(OrderAccount, 544);
TAVRO_ASSET_AT(PriceAccount, 560);
TAVRO_ASSET_AT(HistoryAccount, 576);
TAVRO_ASSET_AT(ExtraColumns, 592);
TAVRO_ASSET_AT(ContractStartRow, 656);
TAVRO_ASSET_AT(ContractDataset, 660);
TAVRO_ASSET_AT(ContractExchange, 664);
TAVRO_ASSET_AT(SourceFlags, 720);
#undef TAVRO_ASSET_AT
static_assert(sizeof(AssetRecord) == 728, "AssetRecord is 728 bytes");

// The latest tick fields (+376..+407) hold one BarRecord.
static_assert(offsetof(AssetRecord, TickVolume) + 4 - offsetof(AssetRecord, TickTime) ==
                  sizeof(BarRecord),
              "the latest tick is a BarRecord");

// AssetFlags (+316).
constexpr uint32_t kAssetCurrencyPair = 0x1;
constexpr uint32_t kAssetScaled = 0x4;            // cents and multiplier applied to Price, Spread, PIP
constexpr uint32_t kAssetPoolCheck = 0x8;         // pool trades to be brought in line with virtual ones
constexpr uint32_t kAssetNewPrice = 0x10;         // a new price in this bar
constexpr uint32_t kAssetNewPriceMark = 0x20;     // cleared together with kAssetNewPrice
constexpr uint32_t kAssetBidQuote = 0x40;         // the last quote was a bid
constexpr uint32_t kAssetReload = 0x80;           // holds defaults; must be (re)loaded
constexpr uint32_t kAssetMarginFromLeverage = 0x100;
constexpr uint32_t kAssetUnavailable = 0x800;     // unavailable at the broker; never asked again
constexpr uint32_t kAssetSubscribed = 0x2000;     // live prices from the broker or a web source
constexpr uint32_t kAssetNoSymbol = 0x8000;       // no order or price symbol; prices from the script
constexpr uint32_t kAssetUsed = 0x10000;          // used in the current run
constexpr uint32_t kAssetEndOfDay = 0x20000;      // records more than one day apart
constexpr uint32_t kAssetLowLeverage = 0x100000;  // leverage 1.001 or less
constexpr uint32_t kAssetComponent = 0x200000;    // used by a component (visited by `forAsset`)
constexpr uint32_t kAssetExactRollDays = 0x800000; // rollover by exact days, not whole days
// The bits that unloadPrices keeps.
constexpr uint32_t kAssetKeptOnUnload = 0x8101;

// SourceFlags (+720). Contract values in cents, each from the broker or from
// ".t8" files; such values are divided by 100 when a chain is taken over.
constexpr uint32_t kSourceBrokerStrikeCents = 0x01;      // also: symbols carry the strike x 100
constexpr uint32_t kSourceFileStrikeCents = 0x02;
constexpr uint32_t kSourceBrokerUnderlyingCents = 0x04;
constexpr uint32_t kSourceContractCents = 0x08;          // file underlying (the history loader too)
constexpr uint32_t kSourceBrokerQuoteCents = 0x10;       // ask and bid
constexpr uint32_t kSourceFileQuoteCents = 0x20;
constexpr uint32_t kSourceBrokerContractCents = 0x15;    // the broker's mask
constexpr uint32_t kSourceFileContractCents = 0x2A;      // the files' mask
constexpr uint32_t kSourceCents = 0x40;                  // prices and spread quoted in cents

// Byte offsets of the contract-chain row (".t8" record, 40 bytes) that the
// history loader reads; the row itself belongs to the contract code.
constexpr int kContractRowSize = 40;
constexpr int kContractRowTime = 0;        // f64
constexpr int kContractRowValue = 20;      // f32, summed per time stamp
constexpr int kContractRowUnderlying = 24; // f32, averaged per time stamp

}  // namespace engine
