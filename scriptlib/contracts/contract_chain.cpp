// Contract chains, recorded chains and order books, contract symbols, and the
// selection of chain entries by number. Reads ".t8" and ".t2" files only
// through the data sets; reaches the broker only through the trade engine's
// broker calls.
#include "scriptlib/contracts/contract_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/number_format.h"
#include "analysis/run_progress.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/assets/price_access.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/checks.h"
#include "engine/core/dates.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "platform/clock.h"
#include "scriptlib/contracts/contract_selection.h"
#include "scriptlib/contracts/price_distribution.h"
#include "scriptlib/data/dataset_files.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/system/text_functions.h"

namespace scriptlib {

using engine::AssetRecord;
using engine::ContractEntry;
using engine::g;
using engine::TradeRecord;

namespace {

// Fills the current asset's contract chain and lets scripts record, select and name its entries.
// contractUpdate resets the asset's counts, then takes the chain from a data set or the broker in
// a trade run, and from recorded rows otherwise. The later calls share that buffer, its
// ContractCount and the current contract in g, so contractRecord and contract(n) yield nothing
// before a successful update. Order books go a similar way through a data set of their own, and
// the symbol functions turn entries and trades into text.
constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr int kDiagMode = engine::kPrintDiagOnly | kMessageMode;
constexpr int kLastChainDataset = 1499;
constexpr int kChainFields = 9;  // the time and nine words: a 40-byte row
constexpr int kBookFields = 3;   // the time and two words: a 16-byte row
using platform::kHour;

// The position in this table is the exchange number that exchangeName takes from the upper 16 bits
// of a contract type, so the order must stay: type 0x20000 gives 2, "AMEX". Number 0 means that no
// exchange is given.
const char* const kExchanges[] = {
    "",         "SMART",   "AMEX",    "ARCA",     "BELFOX",   "BOX",          "BRUT",
    "BTRADE",   "CBOE",    "CBOT",    "CFE",      "CME",      "DTB",          "E-CBOT",
    "ECBOT",    "EUREX US", "FOREX",  "FTA",      "GLOBEX",   "HKFE",         "IBIS",
    "ICE",      "IDEM",    "IDEALPRO", "ISE",     "ISLAND",   "LIFFE",        "LSE",
    "MATIF",    "ME",      "MEFFRV",  "MONEP",    "NYBOT",    "NYMEX",        "NYSE",
    "ONE",      "OSE.JPN PHLX", "PSE", "SNFE",    "SOFFEX",   "SUPERMONTAGE", "SWX",
    "TSE",      "TSE.JPN", "TSX",     "VIRTX",    "XETRA",    "SWB",          "CMECRYPTO",
    "CFECRYPTO", "XYZ"};
constexpr int kExchangeCount = sizeof kExchanges / sizeof kExchanges[0];

char underlyingRoot[40];
int orderBookYear = 0;  // year of the ".t2" file in the order-book data sets

int verbosity() { return g->OptionFlags & engine::kOptVerbosity; }

const char* exchangeName(uint32_t type) {
  const int index = static_cast<int>(type >> 16);
  return index > 0 && index < kExchangeCount ? kExchanges[index] : nullptr;
}

// name up to its first '-' into out (size bytes).
void cutAtDash(const char* name, char* out, size_t size) {
  std::snprintf(out, size, "%s", name ? name : "");
  if (char* dash = std::strchr(out, '-')) *dash = '\0';
}

int yearOf(double date) {
  return engine::yearOfDate(engine::ymdFromDate(date));
}

// Divides the contract values that the mask marks as cents by 100.
void convertCents(ContractEntry* chain, int count, uint32_t flags, uint32_t mask) {
  // The mask keeps live and recorded chains apart: each caller passes the flags of its own source,
  // so a flag for broker quotes does not touch a chain read from a file. A strike of 12550 cents
  // becomes 125.5.
  const uint32_t cents = flags & mask;
  if (!cents) return;
  const bool strike = cents & (engine::kSourceBrokerStrikeCents | engine::kSourceFileStrikeCents);
  const bool underlying =
      cents & (engine::kSourceBrokerUnderlyingCents | engine::kSourceContractCents);
  const bool quotes = cents & (engine::kSourceBrokerQuoteCents | engine::kSourceFileQuoteCents);
  for (int i = 0; i < count; ++i) {
    ContractEntry& c = chain[i];
    if (strike) c.strike /= 100;
    if (underlying) c.underlying /= 100;
    if (quotes) {
      c.ask /= 100;
      c.bid /= 100;
    }
  }
}

bool dataSetHasRows(int handle) {
  const DatasetDescriptor* set = datasetEntry(handle);
  return set && set->data && set->rows > 0;
}

bool quietWarnings() { return verbosity() < 2 || inLookBackPeriod(); }

// Copies rows of a 10-word data set into the chain; the number copied.
int copyRows(ContractEntry* chain, const DatasetDescriptor* set, int first, int count) {
  // The chain buffer holds kChainEntries entries, so a longer block of rows is cut to that. The
  // bytes are copied as they are, which is why the callers check the row width first.
  count = std::min(count, engine::kChainEntries);
  std::memcpy(chain, set->data + static_cast<size_t>(first) * sizeof(ContractEntry),
              static_cast<size_t>(count) * sizeof(ContractEntry));
  return count;
}

int badChainSet(const char* name, int handle) {
  engine::printMessage(kMessageMode, "\nError 031: Can't load %s t8 dataset #%i", name, handle);
  return 0;
}

// Fills the chain from the caller's data set when that has rows, else from the broker. On a data
// set of the wrong width it returns before ContractCount is set, which leaves the 0 that
// contractUpdate stored.
int updateLive(AssetRecord* a, ContractEntry* chain, const char* name, int handle, int kind) {
  char symbol[40];
  if (name && *name)
    std::snprintf(symbol, sizeof symbol, "%s", name);
  else
    cutAtDash(a->OrderSymbol, symbol, sizeof symbol);
  setUnderlyingRoot(symbol, true);
  const char* root = symbol;
  int count = 0;
  if (handle && dataSetHasRows(handle)) {
    const DatasetDescriptor* set = datasetEntry(handle);
    // The width counts 32-bit words, and the time takes two of them: nine fields make 10 words.
    // Rows of another width would not line up with ContractEntry.
    if (set->words != kChainFields + 1) return badChainSet(root, handle);
    count = copyRows(chain, set, 0, set->rows);
  } else {
    if (inLookBackPeriod()) return 0;
    // The request for the chain carries only its code and the buffer, so the multiplier and the
    // symbol are handed to the broker before it.
    contractCommand(a, kBrokerSetMultiplier, a->ContractMultiplier);
    contractCommand(a, kBrokerSetSymbol, reinterpret_cast<intptr_t>(symbol));
    const bool future = kind & engine::kContractFuture, option = kind & engine::kContractOption;
    const int code = future && option ? kBrokerGetFutureOptions
                     : future         ? kBrokerGetFutures
                     : option         ? kBrokerGetOptions
                                      : 0;
    if (code) count = static_cast<int>(contractCommand(a, code, reinterpret_cast<intptr_t>(chain)));
    // A negative answer counts as an empty chain, and a count above kChainEntries is cut so that
    // the loops over the chain stay inside the buffer.
    count = std::clamp(count, 0, engine::kChainEntries);
  }
  a->ContractCount = count;
  if (count) {
    engine::printMessage(kDiagMode, "\nChain of %i %s contracts", count, root);
    // The first entry's exchange is kept for the asset; contractSymbolName falls back on it for
    // contract types that carry no exchange number.
    if (const char* exchange = exchangeName(chain[0].type))
      std::snprintf(a->ContractExchange, sizeof a->ContractExchange, "%s", exchange);
  } else {
    engine::printMessage(kMessageMode, "\nWarning 011: No %s contracts", root);
  }
  // Cents first, so that the trades are priced in the asset's units.
  convertCents(chain, count, a->SourceFlags, engine::kSourceBrokerContractCents);
  refreshContractTrades();
  return count;
}

// The asset's chain data set for handle 0, taking the next free one; 0 after
// "Too many option chains".
int chainHandle(AssetRecord* a, int handle) {
  if (handle) return handle;
  // ContractDataset packs two values: the data set number in the lower 16 bits and the year of the
  // loaded file in the upper ones. 0x07E80578 is data set 1400 with the year 2024.
  handle = static_cast<int>(a->ContractDataset & 0xFFFF);
  if (handle) return handle;
  if (nextChainDataset > kLastChainDataset) {
    engine::printMessage(kMessageMode, "\nError 031: Too many option chains");
    return 0;
  }
  handle = nextChainDataset++;
  a->ContractDataset = static_cast<uint32_t>(handle);
  return handle;
}

// The ".t8" data of the name for the year in the set: the year file, else the
// single file. False when neither could be loaded.
bool loadChainFile(AssetRecord* a, const char* name, int handle, int year) {
  // The year is tracked only for the asset's own data set. Rows in a set that the caller chose are
  // used as they stand, whatever their year.
  const bool own = handle == static_cast<int>(a->ContractDataset & 0xFFFF);
  const int loadedYear = static_cast<int>(a->ContractDataset >> 16);
  // When the bars enter another year, the old rows must go first; otherwise the row test below
  // would succeed and the new year's file would not be loaded.
  if (own && loadedYear && loadedYear != year) {
    dataNew(handle, 0, 0);
    a->ContractDataset &= 0xFFFF;
  }
  if (dataSetHasRows(handle)) return true;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%s", g->HistorySuffix ? g->HistorySuffix : "");
  // Only the part of the history suffix before its dot goes into the file name: ".t6" adds nothing
  // and gives "SPY_2024.t8", while "x.t6" gives "SPY_2024x.t8".
  if (char* dot = std::strchr(suffix, '.')) *dot = '\0';
  char file[128];
  std::snprintf(file, sizeof file, "%s_%4d%s.t8", name, year, suffix);
  if (dataLoad(handle, file, -kChainFields) > 0) {
    if (own) a->ContractDataset = (a->ContractDataset & 0xFFFF) | (static_cast<uint32_t>(year) << 16);
    return true;
  }
  // Loading the single file leaves the year half of ContractDataset at 0, so these rows are kept
  // when the year changes.
  std::snprintf(file, sizeof file, "%s%s.t8", name, suffix);
  return dataLoad(handle, file, kChainFields) > 0;
}

int updateFromFile(AssetRecord* a, ContractEntry* chain, const char* name, int handle) {
  const double reference = g->NowTime > 0 ? g->NowTime : currentBarDate();
  handle = chainHandle(a, handle);
  if (!handle) return 0;
  char root[40];
  if (name && *name)
    std::snprintf(root, sizeof root, "%s", name);
  else
    cutAtDash(a->Name, root, sizeof root);
  setUnderlyingRoot(root, false);
  // The result can be ignored, because a failed load shows in the check of the data set that
  // follows.
  loadChainFile(a, root, handle, yearOf(reference));
  const DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !set->data || set->words != kChainFields + 1) return badChainSet(root, handle);
  const int row = dataFind(handle, reference);
  // A recorded chain serves for less than one day: rows of 45000.5 are taken for a reference time
  // of 45001.4 but not for 45001.5. The last row of the set is refused as well.
  if (row < 0 || row >= set->rows - 1 || datasetRowTime(set, row) + 1 <= reference) {
    if (!quietWarnings())
      engine::printMessage(kMessageMode, "\nWarning 011: No %s contracts at bar %i (%s)", root,
                           g->CurrentBar, analysis::barDateText(g->CurrentBar));
    return 0;
  }
  const double time = datasetRowTime(set, row);
  int same = 1;
  while (row + same < set->rows && datasetRowTime(set, row + same) == time) ++same;
  // Read before copyRows overwrites the buffer. The first update finds 0 here, as the buffer was
  // allocated zeroed, and so skips the split check.
  const double previousUnderlying = chain[0].underlying;
  const int count = copyRows(chain, set, row, same);
  a->ContractCount = count;
  a->ContractStartRow = row;
  // Must come before the split check: the previous price is already converted, and comparing it
  // with one in cents would show a jump by a factor of 100.
  convertCents(chain, count, a->SourceFlags, engine::kSourceFileContractCents);
  if (previousUnderlying > 0 && chain[0].underlying > 0)
    engine::detectSplit(previousUnderlying, chain[0].underlying);
  refreshContractTrades();
  return count;
}

// 8 bytes of a broker chain's time field as a trading class text.
void classText(const void* field, char out[9]) {
  std::memcpy(out, field, 8);
  out[8] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// shared

ContractEntry* assetChain(AssetRecord* a) {
  if (!a) return nullptr;
  // Using a chain sets this hook, so that whoever calls it also runs endContractSession, which
  // clears the assets' data set numbers.
  releaseDistributionBuffers = &endContractSession;
  // The buffer is allocated once per asset at full size and reused by later updates, so pointers
  // to its entries stay valid while their contents change.
  if (!a->ContractChain)
    a->ContractChain = engine::allocZeroed(
        static_cast<uint64_t>(engine::kChainEntries) * sizeof(ContractEntry), "CON");
  return static_cast<ContractEntry*>(a->ContractChain);
}

void clearCurrentContract() {
  // The current contract points to a shared empty entry instead of null. It is zeroed again each
  // time in case something was written into it.
  ContractEntry* none = engine::emptyContract();
  std::memset(none, 0, sizeof *none);
  g->CurrentContract = none;
}

double expiryDate(int ymd) {
  const int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
  // Returns 0 for a number that is no date, which contractDays passes on as 0 days.
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
  // Days from 1970-01-01 of a civil date, then shifted to 1899-12-30.
  const int yy = y - (m <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  // The year is counted from March, so a leap day falls at its end. For 20240119 the shifted year
  // is 2023: era 5, year 23 of it, day 324, and so 8724 days into the era. 5 * 146097 + 8724 -
  // 719468 gives 19741 days since 1970.
  const int yoe = yy - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097.0 + doe - 719468 + platform::kUnixEpochOle;
}

double currentBarDate() { return engine::currentTickTime(); }

bool inLookBackPeriod() { return engine::isLookBack() && g->LookBack != 0; }

double contractCommand(AssetRecord* a, int code, intptr_t argument) {
  return engine::brokerHost().command(a, code, argument);
}

// Keeps the root in a static buffer that g points to, cut to 39 characters. strcon reads it later
// for entries, which carry no name of their own.
void setUnderlyingRoot(const char* name, bool cut) {
  if (cut)
    cutAtDash(name, underlyingRoot, sizeof underlyingRoot);
  else
    std::snprintf(underlyingRoot, sizeof underlyingRoot, "%s", name ? name : "");
  g->UnderlyingRoot = underlyingRoot;
}

// ---------------------------------------------------------------------------
// chains

int contractUpdate(const char* name, int handle, int kind) {
  AssetRecord* a = g->CurrentAsset;
  if (!a) return static_cast<int>(engine::reportInvalidParameter("contractUpdate"));
  ContractEntry* chain = assetChain(a);
  clearCurrentContract();
  // Cleared ahead of every way out, so a failed update leaves a count of 0. The old entries stay
  // in the buffer, where updateFromFile still needs the last underlying price.
  a->ContractCount = a->ContractIndex = a->ContractStartRow = 0;
  if (!chain) return 0;
  if (engine::isTradeRun()) return updateLive(a, chain, name, handle, kind);
  return updateFromFile(a, chain, name, handle);
}

// Filters the live chain by expiry and strike, fetches missing quotes and puts the rest in front
// of the year's history file in one write. All rows get the same time, by which updateFromFile
// recognises them as one chain. Returns the number of entries written, or 0 when stopped, when
// none qualifies or when writing fails.
int contractRecord(const char* name, double minStrike, double maxStrike, int minDays,
                   int maxDays) {
  AssetRecord* a = g->CurrentAsset;
  if (!engine::isTradeRun() || !a || a->ContractCount <= 0 || !a->ContractChain) return 0;
  if (!name || !*name) return static_cast<int>(engine::reportInvalidParameter("contractRecord"));
  contractCommand(a, kBrokerSetMultiplier, a->ContractMultiplier);
  const double now = engine::nowUtc(0);
  ContractEntry* chain = static_cast<ContractEntry*>(a->ContractChain);
  std::vector<ContractEntry> out;
  // A negative maxDays limits the entries looked at instead of the days: -50 takes the first 50 of
  // the chain and leaves the expiry open upwards, as 0 does.
  const int limit = maxDays < 0 ? std::min(-maxDays, a->ContractCount) : a->ContractCount;
  for (int i = 0; i < limit && !(g->StatusFlags & engine::kStatusStop); ++i) {
    ContractEntry* c = &chain[i];
    const double expiry = expiryDate(c->expiry);
    // The expiry is a date at midnight: with minDays 0 and now at 45310.6, a contract that expires
    // on day 45310 is already left out.
    const bool inDays = expiry >= now + minDays && (maxDays <= 0 || expiry <= now + maxDays);
    const bool inStrikes =
        c->strike == 0 || (c->strike >= minStrike && (maxStrike <= 0 || c->strike <= maxStrike));
    if (inDays && inStrikes) {
      // The broker is asked for a quote only when the chain brought no ask; an entry still without
      // one afterwards is not recorded.
      if (c->ask == 0) contractQuote(c, nullptr, nullptr);
      if (c->ask > 0) {
        out.push_back(*c);
        // The time goes into the copy only, because in a live chain this field holds the trading
        // class that strcon reads.
        out.back().time = now;
      }
    }
    if (i % 100 == 50) engine::printMessage(engine::kPrintWindow, ".");
  }
  if ((g->StatusFlags & engine::kStatusStop) || out.empty()) return 0;
  const char* file = engine::historyFileName(name, engine::kHistoryContracts, yearOf(now));
  if (!engine::file_appendfront(file, out.data(), static_cast<long>(out.size() * sizeof(ContractEntry))))
    return 0;
  return static_cast<int>(out.size());
}

// Provides the order book of the moment in a data set and returns its number of rows. A trade run
// fetches it from the broker; otherwise the recorded file of the bar's year is loaded, or the
// single file, and OrderBookRow marks the first row of the book found.
int orderUpdate(const char* name, int handle) {
  if (!g->CurrentAsset || !name || !*name)
    return static_cast<int>(engine::reportInvalidParameter("orderUpdate"));
  if (!handle) handle = kOrderBookDataset;
  if (engine::isTradeRun()) {
    if (inLookBackPeriod()) return 0;
    g->OrderBookRow = 0;
    void* rows = dataNew(handle, kOrderBookRows, kBookFields);
    if (!rows) return 0;
    contractCommand(g->CurrentAsset, kBrokerSetSymbol, reinterpret_cast<intptr_t>(name));
    const int n = static_cast<int>(
        contractCommand(g->CurrentAsset, kBrokerGetBook, reinterpret_cast<intptr_t>(rows)));
    return std::clamp(n, 0, kOrderBookRows);
  }
  const double date = currentBarDate();
  const int year = yearOf(date);
  // A single file leaves orderBookYear at 0, so it is not dropped when the year changes; a year
  // file is, to make room for the next one.
  if (orderBookYear && orderBookYear != year && dataSetHasRows(handle)) {
    dataNew(handle, 0, 0);
    orderBookYear = 0;
  }
  if (!dataSetHasRows(handle)) {
    char file[128];
    std::snprintf(file, sizeof file, "%s_%4d.t2", name, year);
    if (dataLoad(handle, file, -kBookFields) > 0) {
      orderBookYear = year;
    } else {
      std::snprintf(file, sizeof file, "%s.t2", name);
      dataLoad(handle, file, kBookFields);
    }
  }
  const DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !set->data || set->rows <= 0 || set->words != kBookFields + 1) {
    engine::printMessage(kMessageMode, "\nError 031: Can't load %s t2 dataset #%i", name, handle);
    return 0;
  }
  const int row = dataFind(handle, date);
  // A recorded book must be less than an hour old, where a chain may be almost a day old.
  if (row < 0 || row >= set->rows - 1 || !(datasetRowTime(set, row) + kHour > date)) {
    if (!quietWarnings())
      engine::printMessage(kMessageMode, "\nWarning 011: No %s orders at bar %i (%s)", name,
                           g->CurrentBar, analysis::barDateText(g->CurrentBar));
    return 0;
  }
  g->OrderBookRow = row;
  const double time = datasetRowTime(set, row);
  int n = 1;
  while (row + n < set->rows && n < kOrderBookRows && datasetRowTime(set, row + n) == time) ++n;
  return n;
}

// Zeroing ContractDataset clears the data set number and the loaded year together, so the next
// update from a file takes a new data set and loads its rows afresh.
void endContractSession() {
  releaseDistributionPoints();
  orderBookYear = 0;
  for (auto& entry : engine::assetMap()) {
    entry.second.ContractDataset = 0;
    entry.second.ContractStartRow = 0;
  }
}

// ---------------------------------------------------------------------------
// symbols

const char* contractSymbolName(const char* root, int type, int expiry, double strike,
                               const char* tradingClass) {
  const AssetRecord* a = g->CurrentAsset;
  char suffix[24] = "";
  const char* exchange = exchangeName(static_cast<uint32_t>(type));
  if (!exchange && a) exchange = a->ContractExchange;
  if (exchange && *exchange) std::snprintf(suffix, sizeof suffix, "-%s", exchange);
  // Undoes convertCents, as the broker's symbol needs its own unit: a strike of 125.5 goes back to
  // 12550.
  if (a && (a->SourceFlags & engine::kSourceBrokerStrikeCents)) strike *= 100;
  const char* cls = tradingClass ? tradingClass : "";
  const char* side = (type & engine::kContractCall) ? "C" : "P";
  const bool option = type & engine::kContractOption, future = type & engine::kContractFuture;
  char* out = tempText();
  // Future options carry both flags, so they are tested before plain options. An option on "SPY"
  // with strike 470 gives "SPY-OPT-20240119-470.00-C-SMART"; a type with neither flag gives an
  // empty text.
  if (future && option)
    std::snprintf(out, kTempTextSize, "%s-FOP-%08d-%s-%s-%s%s", root, expiry,
                  analysis::sftoa(strike, 4), side, cls, suffix);
  else if (option)
    std::snprintf(out, kTempTextSize, "%s-OPT-%08d-%.2f-%s%s", root, expiry, strike, side, suffix);
  else if (future)
    std::snprintf(out, kTempTextSize, "%s-FUT-%08d-%s%s", root, expiry, cls, suffix);
  else
    out[0] = '\0';
  return out;
}

const char* strcon(TradeRecord* t) {
  AssetRecord* a = t ? engine::tradeAsset(t) : nullptr;
  if (!t || !a) return "";
  if (!engine::tradeIsContract(t)) return a->OrderSymbol;
  const bool live = engine::isTradeRun();
  char root[40];
  cutAtDash(live ? a->OrderSymbol : a->Name, root, sizeof root);
  char cls[9] = "";
  if (live) classText(&t->ContractTime, cls);
  AssetRecord* saved = g->CurrentAsset;
  // contractSymbolName takes the exchange and the cents flag from the current asset, so the
  // trade's asset stands in for it during the call and the script's choice is restored afterwards.
  g->CurrentAsset = a;
  const char* symbol = contractSymbolName(root, t->ContractKind & engine::kContractAny,
                                          engine::ymdFromDate(t->ExitTime), t->Strike, cls);
  g->CurrentAsset = saved;
  return symbol;
}

const char* strcon(ContractEntry* c) {
  if (!c || c == engine::emptyContract() || (c->type == 0 && c->expiry == 0)) return "";
  char cls[9] = "";
  if (engine::isTradeRun()) classText(&c->time, cls);
  // This is the root of the latest chain update, not one stored with the entry, so an entry of an
  // earlier asset would get the wrong root here.
  const char* root = g->UnderlyingRoot ? g->UnderlyingRoot : "";
  return contractSymbolName(root, static_cast<int>(c->type), c->expiry, c->strike, cls);
}

// ---------------------------------------------------------------------------
// selection by number, days to expiry

void contract(ContractEntry* entry) {
  if (!entry) {
    clearCurrentContract();
    return;
  }
  g->CurrentContract = entry;
  AssetRecord* a = g->CurrentAsset;
  const ContractEntry* chain = a ? static_cast<const ContractEntry*>(a->ContractChain) : nullptr;
  // An entry outside the asset's chain, such as a script's own copy, still becomes the current
  // contract but leaves ContractIndex alone.
  if (chain && entry >= chain && entry < chain + a->ContractCount)
    a->ContractIndex = static_cast<int>(entry - chain);
}

ContractEntry* contract(int n) {
  AssetRecord* a = g->CurrentAsset;
  // Numbers run from 1 to ContractCount; outside that range the result is null and the current
  // contract stays selected.
  if (!a || n <= 0 || !a->ContractChain || n > a->ContractCount) return nullptr;
  ContractEntry* entry = static_cast<ContractEntry*>(a->ContractChain) + (n - 1);
  a->ContractIndex = n - 1;
  g->CurrentContract = entry;
  return entry;
}

double contractDays(int expiry) {
  if (expiry == 0) expiry = g->CurrentContract ? g->CurrentContract->expiry : 0;
  // Values below 1000 are taken as days already and returned unchanged.
  if (expiry < 1000) return expiry;
  const double date = expiryDate(expiry);
  if (date == 0) return 0;
  // The hours of ExpiryTime are added to the date: for 20240119 (45310) and 1600, a bar at 45309.5
  // has 0.5 + 16/24, about 1.17 days left.
  return date + (g->ExpiryTime / 100) / 24.0 - currentBarDate();
}

double contractDays(ContractEntry* c) {
  if (!c) c = g->CurrentContract;
  if (!c || c->type == 0) return 0;
  return contractDays(c->expiry);
}

// Days left of a trade with a life in bars: bars x BarPeriod minutes.
double contractDays(TradeRecord* t) {
  if (!t) return 0;
  // A trade entered at bar 100 with ExitBars 48 has 38 bars left at bar 110; with 60-minute bars
  // that is 38 * 60 / 1440, about 1.58 days.
  if (t->ExitBars > 0)
    return (t->EntryBar + t->ExitBars - g->CurrentBar) * g->BarPeriod / 1440.0;
  // Without a limit in bars or an exit time, 9999 stands for a trade with no end set.
  if (t->ExitTime == 0) return 9999;
  return t->ExitTime - currentBarDate();
}

}  // namespace scriptlib
