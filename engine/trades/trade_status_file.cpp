// The trade status file: writing the snapshot of open trades, component
// values and sliders, and resuming from it with a broker check per trade (a
// trade that the broker split while the program was down, once or more, has
// its closed parts booked and follows its rest, books the rest too when that
// was closed as well, or leaves the rest to the user; a stored trade's ticket
// is never another's rest). The file is not written while its trades are
// read back.
#include "engine/trades/trade_status_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_functions.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"
#include "platform/named_lock.h"

namespace engine {

namespace {

// The most a trade status file can hold: far more open trades and
// components than a run keeps.
constexpr int64_t kMaxStatusFileSize = int64_t{64} << 20;

constexpr int kPrintStatus = kPrintWindowLogLastCycle;

// While the stored trades are read back, the file is not written: the trades
// not read yet would be missing from it. A write asked for meanwhile (a part
// of a split trade booked on resuming) is made once they are all back.
bool readingTrades = false;
bool writeHeldBack = false;

// Holds the file-access lock for a scope.
struct FileAccess {
  FileAccess() { lockFileAccess(); }
  ~FileAccess() { unlockFileAccess(); }
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;
};

void append(std::vector<uint8_t>* out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// Copies a name into a fixed field, zero-padded and cut to leave a zero.
void putName(char* field, size_t size, const char* name) {
  std::memset(field, 0, size);
  if (name) std::memcpy(field, name, strnlen(name, size - 1));
}

// A name read from the file, always NUL-terminated.
std::string takeName(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

bool isStored(const TradeRecord* t) { return (t->Flags & kTradeOpen) && !(t->Flags & kTradePending); }

std::vector<uint8_t> buildStatusImage(uint32_t mode) {
  std::vector<uint8_t> out;
  TradeStatusHeader h = {{'T', 'R', 'D', '3'}, 0, 0, 0};
  h.SliderMarker = (mode & kStatusSaveSliders) ? 4 : 0;
  std::vector<const ComponentStatus*> components;
  if (mode & kStatusSaveComponents)
    for (const auto& entry : componentMap())
      if (entry.second.Asset) components.push_back(&entry.second);
  std::vector<const TradeRecord*> trades;
  if (mode & kStatusSaveTrades)
    for (const TradeRecord* t : openTrades())
      if (isStored(t)) trades.push_back(t);
  h.Components = static_cast<int32_t>(components.size());
  h.Trades = static_cast<int32_t>(trades.size());
  append(&out, &h, sizeof h);
  if (mode & kStatusSaveSliders) append(&out, g->SliderBlock, kSliderBlockSize);
  for (const ComponentStatus* c : components) {
    TradeStatusComponent e = {};
    std::memcpy(e.Status, c, sizeof e.Status);
    putName(e.AssetName, sizeof e.AssetName, c->Asset->Name);
    append(&out, &e, sizeof e);
  }
  for (const TradeRecord* t : trades) {
    TradeStatusTrade e = {};
    std::memcpy(e.Trade, t, sizeof e.Trade);
    const AssetRecord* a = tradeAsset(t);
    putName(e.AssetName, sizeof e.AssetName, a ? a->Name : "");
    putName(e.AlgoName, sizeof e.AlgoName, t->Component ? t->Component->AlgoName : "");
    if (t->Tmf) putName(e.TmfName, sizeof e.TmfName, scriptFunctionName(reinterpret_cast<const void*>(t->Tmf)));
    append(&out, &e, sizeof e);
  }
  return out;
}

bool checkedWithBroker(const TradeRecord* t) {
  if (!isTradeRun() || tradeIsPhantom(t) || (g->ModeFlags & kModeNfa)) return false;
  return !(windowPort().phantomTrading() && (g->RunState & kRunDemo));
}

// Puts a stored trade back on the open list, its lots in the asset's
// positions.
void putBack(TradeRecord* t, AssetRecord* a) {
  t->BrokerStop = t->StopLevel;
  if (tradeIsShort(t)) g->RunState |= kRunShortTrades;
  openTrades().push_back(t);
  const int lots = tradeIsShort(t) ? -t->Lots : t->Lots;
  if ((t->Flags & kTradeVirtual) == kTradeVirtual)
    a->PoolPosition += lots;
  else if (!tradeIsPhantom(t) && !tradeIsOption(t))
    a->NetPosition += lots;
}

void resume(TradeRecord* t, AssetRecord* a) {
  g->RunState |= kRunNoStatusFile;
  putBack(t, a);
  printMessage(kPrintStatus, " - resumed (%i lots)", t->Lots);
}

// One split of a stored trade found on resuming: the broker closed
// closedLots under the ticket the trade held then and names rest (< 0: none)
// for the rest, of which it says look.
struct FoundSplit {
  int closedLots;
  int rest;
  RestLook look;
};

// The splits of a stored trade since it was stored, in order: the split its
// ticket's answer (< 0, with fewer lots than the trade's) tells, whose rest
// the broker named (rest), then, for as long as a rest was split again
// itself, that rest's split. The lots go down at each, so the walk ends.
std::vector<FoundSplit> splitsSinceStored(TradeRecord* t, int answer, int rest) {
  std::vector<FoundSplit> splits;
  int lots = t->Lots, closed = -answer;
  for (;;) {
    const RestLook look = rest > 0 ? restAtBroker(t, rest, lots - closed) : RestLook{};
    splits.push_back({closed, rest, look});
    if (look.held != RestAtBroker::kSplitAgain) return splits;
    lots -= closed;
    closed = -look.answer;
    const int next = restOfSplitTrade(t, rest);
    rest = next != 0 ? next : -1;
  }
}

// A stored trade that the broker reports closed with fewer lots than it
// holds (answer, with the closed ticket's figures f) was split while the
// program was down: a terminal's close of part of a position, maybe more
// than once (splitsSinceStored). Each part is booked as a split at the
// broker is while the program runs (bookSplitTrade): under the identifier
// that the broker closed, at the broker's close price of it, or where the
// broker gives none at the latest price the program knows. Then, by what the
// broker says of the last rest (restAtBroker):
// - open under the identifier it names: the trade resumes with the lots that
//   go on under that identifier;
// - closed as well: it is booked too, as closed outside, under its own
//   identifier at the broker's close price of it (else the latest price
//   known), and the line gives all the lots;
// - no rest named, or a ticket that is not the rest: the line gives the lots
//   the broker closed, and the rest is left to the user.
// The bookings are stamped with the broker's time now: the broker tells no
// time of a close. False, with nothing printed, when the broker splits no
// trades.
bool resumeSplitTrade(TradeRecord* t, AssetRecord* a, int answer, const BrokerFigures& f) {
  const int rest = restOfSplitTrade(t, t->Id);
  if (rest == 0) return false;
  setTradeExitPrice(t, tradeCurrentPrice(t));
  takeBrokerFigures(t, f.open, f.close, f.roll, f.profit);
  const std::vector<FoundSplit> splits = splitsSinceStored(t, answer, rest);
  int closedLots = 0;
  for (const FoundSplit& s : splits) closedLots += s.closedLots;
  const FoundSplit& last = splits.back();
  const double serverTime = windowPort().brokerDisplay().serverTime;
  const double time = serverTime > 0 ? serverTime : platform::utcNowOle();
  if (last.look.held == RestAtBroker::kOpen) g->RunState |= kRunNoStatusFile;
  const int lots = t->Lots;
  putBack(t, a);
  if (last.look.held == RestAtBroker::kOpen)
    printMessage(kPrintStatus, " - resumed (%i lots)", lots - closedLots);
  else if (last.look.held == RestAtBroker::kClosed)
    printMessage(kPrintStatus, " - closed (%i lots)", lots);
  else
    printMessage(kPrintStatus, " - closed (%i lots)", closedLots);
  // The broker's figures of the ticket a part closed under (the stored
  // ticket's are taken): the part is booked at its close.
  auto takeClose = [t](const BrokerFigures& closed) {
    setTradeExitPrice(t, tradeCurrentPrice(t));
    takeBrokerFigures(t, 0, closed.close, closed.roll, closed.profit);
  };
  for (size_t i = 0; i < splits.size(); i++) {
    const FoundSplit& s = splits[i];
    if (i > 0) takeClose(splits[i - 1].look.figures);
    if (i + 1 < splits.size() || s.look.held != RestAtBroker::kClosed) {
      bookSplitTrade(t, s.closedLots, s.rest, s.look.held, time);
      continue;
    }
    tradeParts().closeOutsidePart(t, s.closedLots, time);
    takeBrokerId(t, s.rest);
    takeClose(s.look.figures);
    closeTrade(t, t->Price, time, 0, kTradeClosed, 0);
  }
  return true;
}

// One stored trade: false when no record is left (reading stops).
bool restoreTrade(const TradeStatusTrade& e, int index) {
  TradeRecord* t = newTradeRecord();
  if (!t) return false;
  std::memcpy(t, e.Trade, sizeof e.Trade);
  // The bar at whose close it was entered, so that it lives as many bars as
  // it would have without the restart.
  t->EntryBar = std::max(lastBarEndedBy(t->EntryTime), 1);
  const std::string assetName = takeName(e.AssetName, sizeof e.AssetName);
  const std::string algoName = takeName(e.AlgoName, sizeof e.AlgoName);
  const std::string tmfName = takeName(e.TmfName, sizeof e.TmfName);
  if (t->Id == 0) {
    printMessage(kPrintStatus, "\n%s Trade %d no ID", assetName.c_str(), index);
    t->Flags = 0;
    return true;
  }
  t->Component = findComponentStatus(assetName.c_str(), algoName.c_str(), tradeIsShort(t) ? 1 : 0);
  t->Tmf = nullptr;
  printMessage(kPrintStatus, "\n%s", strtr(t));
  if (t->ContractKind & kContractAny) printMessage(kPrintStatus, " %d", ymdFromDate(t->ExitTime));
  AssetRecord* a = t->Component ? t->Component->Asset : nullptr;
  if (isTradeRun() && a && a->Price == 0) asset(a->Name);
  if (!a || (isTradeRun() && a->Price == 0)) {
    writeDiagnostics("\nTrade status %s %i", t->Component ? statusKey(t->Component) : "", t->Flags);
    printMessage(kPrintStatus, " - %s not available", assetName.c_str());
    t->Flags = 0;
    return true;
  }
  if (!tmfName.empty()) {
    t->Tmf = reinterpret_cast<TradeFunction>(findScriptExport(tmfName.c_str()));
    if (!t->Tmf) printMessage(kPrintStatus, " (%s suspended)", tmfName.c_str());
  }
  if (checkedWithBroker(t)) {
    BrokerFigures figures;
    int r = askBrokerForTrade(t, &figures);
    if (splitByBroker(t, r) && resumeSplitTrade(t, a, r, figures)) return true;
    if (r < 0) {
      a->ClosedExternally += tradeIsShort(t) ? -t->Lots : t->Lots;
      t->Flags = kTradeClosed;
      // The trade's own lots: a broker may answer -1 for "closed" whatever the size.
      printMessage(kPrintStatus, " - closed (%i lots)", t->Lots);
      return true;
    }
    if (r == 0) {
      t->Flags = kTradeClosed;
      printMessage(kPrintStatus, " - not found (%i lots)", t->Lots);
      return true;
    }
  }
  resume(t, a);
  return true;
}

void readSliders(FILE* f, uint32_t mode) {
  if (!(mode & kStatusSaveSliders)) {
    std::fseek(f, kSliderBlockSize, SEEK_CUR);
    return;
  }
  if (std::fread(g->SliderBlock, 1, kSliderBlockSize, f) != kSliderBlockSize) return;
  for (int n = 1; n <= 3; n++) {
    double v = 0;
    std::memcpy(&v, g->SliderBlock + 8 * n, sizeof v);
    windowPort().setSliderValue(n, v);
  }
  g->StatusFlags &= ~kStatusRestartRun;
}

void readComponents(FILE* f, int count, uint32_t mode) {
  for (int i = 0; i < count; i++) {
    TradeStatusComponent e;
    if (std::fread(&e, sizeof e, 1, f) != 1) return;
    if (!(mode & kStatusSaveComponents)) continue;
    uint32_t flags = 0;
    std::memcpy(&flags, e.Status + offsetof(ComponentStatus, Flags), sizeof flags);
    char algo[sizeof(ComponentStatus::AlgoName)];
    std::memcpy(algo, e.Status + offsetof(ComponentStatus, AlgoName), sizeof algo);
    const std::string assetName = takeName(e.AssetName, sizeof e.AssetName);
    const std::string algoName = takeName(algo, sizeof algo);
    const bool isShort = (flags & kComponentShort) != 0;
    ComponentStatus* c = findComponentStatus(assetName.c_str(), algoName.c_str(), isShort ? 1 : 0);
    if (c && isShort)
      std::memcpy(reinterpret_cast<uint8_t*>(c) + kComponentSavedValues, e.Status + kComponentSavedValues,
                  kComponentSavedValuesSize);
  }
}

void copyToBackup(const std::string& name) {
  FILE* f = openFile(("#" + name).c_str(), "rb", kMaxStatusFileSize);
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  rewriteFile(("#" + name + ".bak").c_str(), bytes.data(), bytes.size());
}

}  // namespace

const char* tradeStatusFileName() {
  static std::string name;
  name = std::string(dataFileName()) + ((g->RunState & kRunDemo) ? "_d" : "") + ".trd";
  return name.c_str();
}

void writeTradeStatus(const char* name) {
  const uint32_t mode = static_cast<uint32_t>(g->StatusSaveMode);
  if (mode == 0) return;
  if (readingTrades && !(name && *name)) {
    writeHeldBack = true;
    return;
  }
  const std::string file = (name && *name) ? name : tradeStatusFileName();
  const std::vector<uint8_t> image = buildStatusImage(mode);
  FileAccess lock;
  if (!rewriteFile(("#" + file).c_str(), image.data(), image.size()))
    printMessage(kPrintStatus, "\nError 050: Can't open %s", file.c_str());
}

void readTradeStatus(const char* name, uint32_t mode) {
  if (mode == 0) return;
  const std::string file = (name && *name) ? name : tradeStatusFileName();
  FileAccess lock;
  // Its trades are read into memory and the file is copied whole for the
  // backup: one far larger than the program writes (2 GB or more included)
  // is refused unread.
  FILE* f = openFile(("#" + file).c_str(), "rb", kMaxStatusFileSize);
  if (!f) {
    if (errno == EFBIG)
      printMessage(kPrintStatus, "\nError 051: Can't load %s - too large for a trade status file", file.c_str());
    return;
  }
  TradeStatusHeader h;
  const size_t got = std::fread(&h, 1, sizeof h, f);
  if (got == 0) return (void)std::fclose(f);
  if (got < 4 || std::memcmp(h.Magic, "TRD3", 4) != 0) {
    printMessage(kPrintStatus, "\nError 051: Can't load %s - old version?", file.c_str());
    return (void)std::fclose(f);
  }
  if (got == sizeof h && h.Components >= 0 && h.Trades >= 0) {
    if (h.SliderMarker == 4) readSliders(f, mode);
    readComponents(f, h.Components, mode);
    std::vector<TradeStatusTrade> stored;
    for (int i = 0; i < h.Trades && (mode & kStatusSaveTrades); i++) {
      TradeStatusTrade e;
      if (std::fread(&e, sizeof e, 1, f) != 1) break;
      stored.push_back(e);
    }
    // A ticket that another stored trade holds is never taken for the rest
    // of one split while the program was down, whichever is read first.
    for (const TradeStatusTrade& e : stored) {
      int32_t id = 0;
      std::memcpy(&id, e.Trade + offsetof(TradeRecord, Id), sizeof id);
      noteTradeTicket(id);
    }
    readingTrades = true;
    writeHeldBack = false;
    for (size_t i = 0; i < stored.size(); i++)
      if (!restoreTrade(stored[i], static_cast<int>(i))) break;
    readingTrades = false;
    if (writeHeldBack) writeTradeStatus(nullptr);
    if (isTradeRun()) markToMarket();
  }
  std::fclose(f);
  if (mode & kStatusSaveBackup) copyToBackup(file);
}

bool claimTradeStatusFile() {
  static std::unique_ptr<platform::NamedLock> claim;
  std::string lockName = std::string("TAVRO_TRD_") + tradeStatusFileName();
  for (char& c : lockName)
    if (c == '\\' || c == '/' || c == ':') c = '_';
  if (claim && lockName == claim->name()) return true;
  auto next = std::make_unique<platform::NamedLock>(lockName.c_str());
  static std::string refused;  // reported once
  if (!next->acquire(0)) {
    if (refused == lockName) return false;
    refused = lockName;
    printMessage(kPrintWindowLog | kPrintStopAlways, "\nError 050: Can't open %s - in use by another instance",
                 tradeStatusFileName());
    return false;
  }
  if (claim) claim->release();
  claim = std::move(next);
  return true;
}

int saveStatus(const char* name) {
  writeTradeStatus(name);
  return 0;
}

int loadStatus(const char* name) {
  readTradeStatus(name, static_cast<uint32_t>(g->StatusSaveMode));
  if (g->StatusSaveMode & kStatusSaveStatusPage) analysisServices().writeStatusPage("status");
  return 0;
}

}  // namespace engine
