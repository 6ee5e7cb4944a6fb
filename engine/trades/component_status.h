// Component status: one `ComponentStatus` per asset, algorithm and side, in an
// ordered map keyed "asset:algo:L" / "asset:algo:S" ("asset:L" / "asset:S"
// without an algorithm), kept for the whole process and reset by the trade
// list resets. The long and short records of a component are partners; the
// current component is the pair at `LongStatus` / `ShortStatus` of
// GlobalState. Scripts read the records through those pointers and the trade
// status file stores their first 416 bytes, so the layout is fixed and
// declared only here. Also the two name sets (assets and algorithms that have
// components), the engine's current algorithm name, the component loop
// `forStatus` and the summary records of the portfolio analysis.
// GUI thread only. Records never move while the map holds them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"

namespace engine {

struct AssetRecord;

static_assert(sizeof(void*) == 4, "ComponentStatus is a 32-bit layout: build with -m32");

#pragma pack(push, 4)

struct ComponentStatus {
  double CarriedMargin;      // 0    margin of skipped entries, for the next entry
  double WinSum;             // 8    sum of winning results
  double LossSum;            // 16   sum of losing results, positive
  double WinValue;           // 24   value of the open winning trades
  double LossValue;          // 32   value of the open losing trades, positive
  double SquareSum;          // 40   sum of the squared results
  double LargestWin;         // 48
  double LargestLoss;        // 56   positive
  double LargestLossPerLot;  // 64   positive; the divisor of optimal f
  double WinStreakSum;       // 72
  double LossStreakSum;      // 80   positive
  int32_t WinCount;          // 88
  int32_t LossCount;         // 92
  int32_t WinStreak;         // 96
  int32_t LossStreak;        // 100
  int32_t WinningOpen;       // 104  open trades in profit
  int32_t LosingOpen;        // 108  open trades at a loss (a trade counts here when it opens)
  uint32_t WinMarks;         // 112  bit WFOCycle-1: the cycle ended with a profit
  uint32_t LossMarks;        // 116  likewise for a loss
  int32_t SampleBalance;     // 120  advise: positive minus negative samples recorded
  uint8_t learning124[4];    // 124  advise and training code
  uint32_t Flags;            // 128  kStatus* bits below
  uint8_t learning132[4];    // 132
  int32_t Number;            // 136  0, 1, 2 ... in order of first use of long records
  uint8_t learning140[100];  // 140  advise and training code; 176..239 stored component values
  double Results[20];      // 240  result per unit and lot of the latest closed trades, newest first
  char AlgoName[16];       // 400  at most 15 characters
  double TrainMark;        // 416  100 when created in a training run
  double Factor;           // 424  optimal-f factor of this side
  double PartnerFactor;    // 432  optimal-f factor of the opposite side
  double CycleResult;      // 440  result of the current cycle
  int32_t PendingCount;    // 448  pending entries
  uint8_t learning452[4];  // 452
  int32_t SignalCount;     // 456  advise signals waiting
  char* NameText;          // 460  a name text owned by the record (allocMemory), or null
  uint8_t learning464[4];  // 464
  ComponentStatus* Partner;  // 468  the record of the opposite side
  AssetRecord* Asset;        // 472
  int32_t ModelNumber;       // 476  advise: number of the component's neural model
  void* RuleFunction;        // 480  advise: the bound rule (function, or pattern list position); null = unbound
  int32_t SampleLength;      // 484  advise: characters in SampleText
  int32_t SampleSize;        // 488  advise: bytes of the SampleText block
  uint8_t learning492[116];  // 492  advise and training code
  char* SampleText;          // 608  advise: recorded samples (allocMemory), freed with the map
  void* LearnBuffer2;        // 612  buffer of the training code (allocMemory), freed with the map
};

#pragma pack(pop)

#define TAVRO_STATUS_AT(field, off) static_assert(offsetof(ComponentStatus, field) == (off), #field)
TAVRO_STATUS_AT(CarriedMargin, 0);
TAVRO_STATUS_AT(WinSum, 8);
TAVRO_STATUS_AT(LossSum, 16);
TAVRO_STATUS_AT(WinValue, 24);
TAVRO_STATUS_AT(LossValue, 32);
TAVRO_STATUS_AT(SquareSum, 40);
TAVRO_STATUS_AT(LargestWin, 48);
TAVRO_STATUS_AT(LargestLoss, 56);
TAVRO_STATUS_AT(LargestLossPerLot, 64);
TAVRO_STATUS_AT(WinStreakSum, 72);
TAVRO_STATUS_AT(LossStreakSum, 80);
TAVRO_STATUS_AT(WinCount, 88);
TAVRO_STATUS_AT(LossCount, 92);
TAVRO_STATUS_AT(WinStreak, 96);
TAVRO_STATUS_AT(LossStreak, 100);
TAVRO_STATUS_AT(WinningOpen, 104);
TAVRO_STATUS_AT(LosingOpen, 108);
TAVRO_STATUS_AT(WinMarks, 112);
TAVRO_STATUS_AT(LossMarks, 116);
TAVRO_STATUS_AT(SampleBalance, 120);
TAVRO_STATUS_AT(Flags, 128);
TAVRO_STATUS_AT(Number, 136);
TAVRO_STATUS_AT(learning140, 140);
TAVRO_STATUS_AT(Results, 240);
TAVRO_STATUS_AT(AlgoName, 400);
TAVRO_STATUS_AT(TrainMark, 416);
TAVRO_STATUS_AT(Factor, 424);
TAVRO_STATUS_AT(PartnerFactor, 432);
TAVRO_STATUS_AT(CycleResult, 440);
TAVRO_STATUS_AT(PendingCount, 448);
TAVRO_STATUS_AT(SignalCount, 456);
TAVRO_STATUS_AT(NameText, 460);
TAVRO_STATUS_AT(Partner, 468);
TAVRO_STATUS_AT(Asset, 472);
TAVRO_STATUS_AT(ModelNumber, 476);
TAVRO_STATUS_AT(RuleFunction, 480);
TAVRO_STATUS_AT(SampleLength, 484);
TAVRO_STATUS_AT(SampleSize, 488);
TAVRO_STATUS_AT(SampleText, 608);
TAVRO_STATUS_AT(LearnBuffer2, 612);
#undef TAVRO_STATUS_AT
static_assert(sizeof(ComponentStatus) == 616, "ComponentStatus is 616 bytes");

// Bytes of a record that the trade status file stores (up to the algorithm name).
constexpr size_t kComponentStoredSize = 416;
static_assert(offsetof(ComponentStatus, AlgoName) + 16 == kComponentStoredSize, "stored form");
// The component values that the trade status file restores (176..239).
constexpr size_t kComponentSavedValues = 176;
constexpr size_t kComponentSavedValuesSize = 64;

// Flags (+128). (StatusFlags of GlobalState has its own kStatus* bits.)
constexpr uint32_t kComponentInitialised = 0x200;  // factors looked up
constexpr uint32_t kComponentShort = 0x400;
constexpr uint32_t kComponentReportMark = 0x800;  // per-run mark of the report code
constexpr uint32_t kComponentSignalsWaiting = 0x1000;
constexpr uint32_t kComponentOptFDone = 0x2000;  // OptF computed in this run
constexpr uint32_t kComponentNumbered = 0x4000;
constexpr uint32_t kComponentPerRunFlags = 0x3A00;  // cleared by every reset from level 1

// Name fields of 16 bytes hold at most this many characters and a zero.
constexpr int kComponentNameLength = 15;

// ---- the map and its name sets
// The map, for callers that may change it.
std::map<std::string, ComponentStatus>& componentMap();
// Every record of the map, in map order, for the loops of every bar
// (markToMarket): no walk of the tree. Rebuilt when the map may have changed
// since: a record added, the map cleared, or the map handed out by
// componentMap, whose callers may add or remove records.
const std::vector<ComponentStatus*>& componentRecords();
// What componentRecords hands out, inline: the bar's loops ask for it with no
// call while it holds (under emulation every call and return looks its
// target up). The map itself, read only for its size.
struct ComponentRecordList {
  std::vector<ComponentStatus*> records;
  bool valid = false;  // cleared where the map may change
};
inline ComponentRecordList componentRecordList;
extern const std::map<std::string, ComponentStatus>& componentStatusMap;
const std::vector<ComponentStatus*>& rebuildComponentRecords();
inline const std::vector<ComponentStatus*>& componentRecords() {
  const ComponentRecordList& l = componentRecordList;
  if (l.valid && l.records.size() == componentStatusMap.size()) return l.records;
  return rebuildComponentRecords();
}
const std::set<std::string>& componentAssetNames();
const std::set<std::string>& componentAlgoNames();

// The record of a key, created zero-filled when missing. A record not yet
// initialised gets its factors: 1 in training or without the factors flag
// (kModeTrainFactors), else the number after the key in `FactorText` (0 when the
// key is missing); it becomes initialised unless factors are in use and the
// factor text is still empty, so that they are looked up again later.
ComponentStatus* componentStatusByKey(const char* key);

// The record of (asset, algo, side): asset null or empty = the current asset,
// or "EUR/USD" without one; algo null or empty = the current algorithm name
// cut at ':'; side bit 0 = short. Binds the record to its asset, records the
// asset and algorithm names, marks the asset as used by a component and
// numbers long records in order of first use. Names are cut to 15 characters.
ComponentStatus* findComponentStatus(const char* asset, const char* algo, int side);

// The key of a record from its asset, algorithm name and side (static text).
const char* statusKey(const ComponentStatus* status);
// "asset:algo", or the asset alone without an algorithm (static text).
const char* componentName(const char* asset, const char* algo);
const char* currentComponentName();

// ---- the current component
// The record's asset becomes current; a long record becomes `LongStatus` and
// its partner `ShortStatus`, a short one the other way round.
void selectComponent(ComponentStatus* status);
// One saved set of current asset, `LongStatus` and `ShortStatus`; no nesting.
void saveComponent();
void restoreComponent();
void enterComponent(ComponentStatus* status);
// `LongStatus` and `ShortStatus` of the asset (null = the current asset's
// name) and the current algorithm, created when missing; each becomes the
// other's partner.
void bindComponentStatus(const char* asset);

// ---- the current algorithm name
// The engine's algorithm name buffer: copies at most 15 characters of name
// (null = "") and points `AlgoName` at it.
void setAlgoName(const char* name);
// The current algorithm name cut at its first ':' (static text; "" when none).
const char* currentAlgoBase();

// ---- loops and cycle marks
// Script function: loop over the components in key order, selecting each
// component and making its algorithm current; bit 1 = next, else start.
// Returns 1 while a component is selected; a new loop while one runs prints
// Warning 048 and returns 0.
int forStatus(int mode);
// The record at position n of the map in key order, or null.
ComponentStatus* componentAt(int n);
// End of a walk-forward cycle: a positive cycle result sets bit WFOCycle-1 of
// the win marks, a negative one of the loss marks; the cycle result is cleared.
void markCycleResults();

// A zero-filled summary record with the statistics of every component whose
// key contains filter ("" or "*" = all), skipping short-side records when the
// run made no short entry. Sums results, counts and open values; takes the
// largest values by maximum and the cycle marks by OR; averages the two
// factors (424, 432) over the records counted that have closed trades (0
// when none has). Static record.
const ComponentStatus* sumComponentStatus(const char* filter);

// The asset facts with the current component's name, for the series and
// market-hour code; the program installs it (useComponentFacts).
class ComponentFacts : public AssetMapFacts {
 public:
  const char* componentName() const override;
};
// Puts the engine's one ComponentFacts in the service record's slot.
void useComponentFacts();

// ---- resets (from clearTradeLists)
// Level 1 and above: statistics and the per-run fields zeroed, the per-run
// flags cleared, the name text released. Level 3: the learning buffers
// released and the map and both name sets emptied; `LongStatus`,
// `ShortStatus` and the saved component then point to a zeroed stand-in.
void resetComponentStatus(int level);

}  // namespace engine
