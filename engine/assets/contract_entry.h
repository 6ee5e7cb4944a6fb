// The contract entry `ContractEntry`: one option or future contract of an
// asset's contract chain, and one row of a ".t8" contract file. Scripts reach
// the selected one through `CurrentContract` of GlobalState, which points to a
// zeroed entry when none is selected (never null), so the layout is fixed and
// declared only here. The chain itself and its functions belong to the
// contract code; the trade engine reads the selected entry when it enters a
// contract trade. 40 bytes, 32-bit little-endian. Also the combination record
// `CurrentCombo` of GlobalState and the size of an asset's chain block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

#pragma pack(push, 4)

struct ContractEntry {
  double time;      // 0   time of the quote (a trading class text in broker chains)
  float ask;        // 8
  float bid;        // 12
  float value;      // 16  a further value, kept and copied
  float volume;     // 20  volume or open interest
  float underlying; // 24  underlying price
  float strike;     // 28
  int32_t expiry;   // 32  YYYYMMDD
  uint32_t type;    // 36  kContract* bits of trade_record.h; bits 16-31 the exchange
};

// The legs of a contract combination: leg n uses contracts[n - 1] and
// trades[n - 1]; null slots are no legs.
struct TradeRecord;
struct ComboRecord {
  ContractEntry* contracts[4];  // 0
  TradeRecord* trades[4];       // 16
};

#pragma pack(pop)

// Entries of an asset's chain block (800,000 bytes).
constexpr int kChainEntries = 20000;

#define TAVRO_CONTRACT_AT(field, off) static_assert(offsetof(ContractEntry, field) == (off), #field)
TAVRO_CONTRACT_AT(time, 0);
TAVRO_CONTRACT_AT(ask, 8);
TAVRO_CONTRACT_AT(bid, 12);
TAVRO_CONTRACT_AT(value, 16);
TAVRO_CONTRACT_AT(volume, 20);
TAVRO_CONTRACT_AT(underlying, 24);
TAVRO_CONTRACT_AT(strike, 28);
TAVRO_CONTRACT_AT(expiry, 32);
TAVRO_CONTRACT_AT(type, 36);
#undef TAVRO_CONTRACT_AT
static_assert(sizeof(ContractEntry) == 40, "ContractEntry is 40 bytes");
static_assert(offsetof(ComboRecord, contracts) == 0, "combo contracts");
static_assert(offsetof(ComboRecord, trades) == 16, "combo trades");
static_assert(sizeof(ComboRecord) == 32, "ComboRecord is 32 bytes");

}  // namespace engine
