// Option and future contract chains: every asset's chain of contracts at the
// current bar, read from the broker in live trading and from recorded ".t8"
// data sets otherwise, the recording of live chains, the order book of the
// current bar (".t2" data sets or the broker), contract symbols, and the
// selection of a chain entry by number. Owns the chain blocks of the assets
// (800,000 bytes each, engine allocator, freed with the asset's prices) and
// the underlying root text. Never leaves `CurrentContract` null: no contract
// is the zeroed stand-in of GlobalState. GUI thread only; failures print and
// return 0.
#pragma once
#include <cstdint>

namespace engine {
struct AssetRecord;
struct ContractEntry;
struct TradeRecord;
}  // namespace engine

namespace scriptlib {

// Broker commands of the contract code (the order connection of the asset).
inline constexpr int kBrokerGetPosition = 53;    // symbol text: position in lots
inline constexpr int kBrokerGetBook = 62;        // row block: quotes of the order book
inline constexpr int kBrokerGetOptions = 64;     // chain block: options
inline constexpr int kBrokerGetFutures = 65;     // chain block: futures
inline constexpr int kBrokerGetFutureOptions = 66;  // chain block: options on futures
inline constexpr int kBrokerGetUnderlying = 67;  // underlying price of the selected symbol
inline constexpr int kBrokerSetSymbol = 132;     // symbol text of the next command
inline constexpr int kBrokerSetMultiplier = 133; // contract multiplier
inline constexpr int kBrokerExercise = 300;      // lots of the selected option

// Order-book data sets have rows of this many quotes at most.
inline constexpr int kOrderBookRows = 5000;

// ---- shared by the contract functions

// The asset's chain block, allocated zero-filled at its first use; null when
// the allocator refuses it (reported there).
engine::ContractEntry* assetChain(engine::AssetRecord* asset);
// Points `CurrentContract` at the stand-in, zeroed.
void clearCurrentContract();
// The OLE date of an expiry YYYYMMDD at 00:00, quietly; 0 for a date that
// does not exist.
double expiryDate(int ymd);
// The date of the current bar (its time plus its latest price's offset).
double currentBarDate();
// A lookback bar of a run with a LookBack: contract data is not fetched then.
bool inLookBackPeriod();
// Broker command on the current asset's order connection.
double contractCommand(engine::AssetRecord* asset, int code, intptr_t argument);
// The one underlying root text that `UnderlyingRoot` points to.
void setUnderlyingRoot(const char* name, bool cutAtDash);
// The end of a session, called when the data sets are freed: the chain data
// set handles of the assets, the year of the order book and the distribution
// go with them, so that the next session hands out handles from 1010 again.
void endContractSession();

// ---- script functions

// Rebuilds the current asset's chain at the current bar: in live trading from
// a data set that holds one (handle not 0) or from the broker (kind: call,
// put and future bits); otherwise from the ".t8" data set of the name and the
// year of the bar (handle 0: the asset's own chain data set, 1010 to 1499).
// The number of contracts, 0 on failure.
int contractUpdate(const char* name, int handle, int kind);
// Live trading: puts the quoted contracts of the chain within the strike and
// day ranges at the front of this year's ".t8" file of the name. The rows
// written.
int contractRecord(const char* name, double minStrike, double maxStrike, int minDays, int maxDays);
// The order book of the current bar in a data set (handle 0: 1003): from the
// broker live, else from the name's ".t2" file; its first row is
// `OrderBookRow`. The number of quotes, 0 on failure.
int orderUpdate(const char* name, int handle);

// The symbol of a contract: "<root>-OPT-<expiry>-<strike>-<C|P>[-exchange]",
// "-FOP-" for options on futures, "-FUT-" for futures; "" for other types.
const char* contractSymbolName(const char* root, int type, int expiry, double strike,
                               const char* tradingClass);
// The contract symbol of a contract trade, else the asset's order symbol.
const char* strcon(engine::TradeRecord* trade);
// The symbol of a chain entry; "" for null or no contract.
const char* strcon(engine::ContractEntry* entry);

// Makes the entry the current contract (null: none).
void contract(engine::ContractEntry* entry);
// Selects entry n - 1 of the current asset's chain; null for n outside
// 1..count.
engine::ContractEntry* contract(int n);

// Days to expiry: of a contract (null: the current one), of a trade, or of an
// expiry YYYYMMDD (below 1000: a count of days, returned as it is).
double contractDays(engine::ContractEntry* entry);
double contractDays(engine::TradeRecord* trade);
double contractDays(int expiry);

}  // namespace scriptlib
