// Contract selection and pricing on the current asset's chain: the search by
// type, expiry and a target value of any field (strike, prices, delta or
// another stored value, volume, underlying), the next strike, the contract of
// an open trade, quotes and prices (from the broker in live trading), open
// contract trades kept in step with the chain, broker positions, exercise at
// the broker and the legs of a combination. Every selection sets
// `CurrentContract` of GlobalState; a failed one leaves the zeroed stand-in
// there. GUI thread only; failures print and return 0.
#pragma once

namespace engine {
struct ContractEntry;
struct TradeRecord;
}  // namespace engine

namespace scriptlib {

// Type bits of the searches beside call (1), put (2) and future (0x20).
inline constexpr int kContractMonthly = 0x80;    // expiries on the 15th to the 22nd only
inline constexpr int kContractRelative = 0x100;  // the target is added to the underlying price
inline constexpr int kContractOfTrade = 0x40;    // a search for an open trade's contract

// Data set field numbers of a ContractEntry, the fields the search compares.
inline constexpr int kFieldAsk = 1;
inline constexpr int kFieldBid = 2;
inline constexpr int kFieldValue = 3;
inline constexpr int kFieldVolume = 4;
inline constexpr int kFieldUnderlying = 5;
inline constexpr int kFieldStrike = 6;

// The contract of the given type whose expiry lies nearest at or after `days`
// from the current bar (days of 10001 or more: exactly that expiry YYYYMMDD),
// and of those (options) the one whose field comes nearest to target; the
// first in chain order on ties. Becomes `CurrentContract`; null when none.
engine::ContractEntry* contractFind(int type, int days, double target, int field);
// contractFind by strike.
engine::ContractEntry* contract(int type, int days, double strike);
// The contract of the type and expiry with the next strike above strike
// (strike >= 0), or the next below |strike| (strike < 0); null when none.
engine::ContractEntry* contractNext(int type, int expiry, double strike);
// Selects the contract of an open contract trade; null and "Error 011" when
// the trade has none or the chain doesn't hold it.
engine::ContractEntry* contract(engine::TradeRecord* trade);

// The contract's ask (refreshed from the broker in live trading); *spread gets
// (ask - bid) x SpreadFactor and *underlying the entry's underlying when not
// 0. 0 for null or no contract.
double contractQuote(engine::ContractEntry* entry, double* spread, double* underlying);
// The ask without bid, the bid without ask, else their middle.
double contractPrice(engine::ContractEntry* entry);
// Prices the trade's contract and takes the quote over into the trade;
// the middle of ask and bid, 0 when the chain doesn't hold the contract.
double contractPrice(engine::TradeRecord* trade);
// After every chain update with contract trades in the run: every open
// contract trade of the current asset is priced from the chain.
void refreshContractTrades();

// The position of the trade's contract: from the broker in live trading
// (closing or converting a trade the broker no longer holds, by mode bits 1
// and 2), else the lots, negative for shorts.
int contractCheck(engine::TradeRecord* trade, int mode);
// Broker position of a contract in live trading, else 0.
int contractPosition(engine::ContractEntry* entry);
// Broker position of the trade's contract in live trading, else its lots,
// negative for shorts.
int contractPosition(engine::TradeRecord* trade);

// Legs of `CurrentCombo`: the number of its trades (0..4); leg n (1..3) selects
// its contract and returns its trade, or reports and returns null.
int comboLegs();
engine::TradeRecord* comboLeg(int n);

// Live exercise of an open option trade at the broker; 1 when sent.
int exerciseAtBroker(engine::TradeRecord* trade);

// Installs the trade engine's parts (engine/trades/trade_parts.h) with the
// contract quotes, prices, combo legs and exercise above in the service
// record; attachContractsToEngine(false) empties the slot.
void attachContractsToEngine(bool on);

}  // namespace scriptlib
