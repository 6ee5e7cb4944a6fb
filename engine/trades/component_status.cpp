// The component status map and its name sets, the factor lookup of new
// records, the current component and algorithm name, the component loop, the
// cycle marks, the summary records and the resets. Owns the map, the name
// sets, the engine's algorithm name buffers and the saved component.
// GUI thread only.
#include "engine/trades/component_status.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/trade_services.h"

namespace engine {

namespace {

// Keeps one record per asset, algorithm and side in an ordered map and steers which long and short
// pair is current in GlobalState. A lookup cuts the names, builds a key, finds or creates the
// record with its factors, then binds asset, name, number and side flag. selectComponent,
// bindComponentStatus and forStatus move the current pair, creating a missing partner on the way.
// Globals and saved selections hold raw pointers into the map, so a level 3 reset has to redirect
// or drop them when it empties the map.
std::map<std::string, ComponentStatus> statusMap;
std::set<std::string> assetNames;
std::set<std::string> algoNames;

char algoBuffer[kComponentNameLength + 1];  // the current algorithm name
char algoBase[kComponentNameLength + 1];    // the same, cut at ':'

// Used both by saveComponent and by the loop, each with its own copy, so a save inside a loop body
// does not disturb what the loop restores at its end.
struct SavedComponent {
  AssetRecord* asset = nullptr;
  ComponentStatus* longStatus = nullptr;
  ComponentStatus* shortStatus = nullptr;
};
SavedComponent saved;

// cursor is one more than the map position to try next, and 0 while no loop runs; the other fields
// hold what forStatus puts back when it ends.
struct StatusLoop {
  bool running = false;
  int cursor = 0;
  SavedComponent component;
  char algo[kComponentNameLength + 1] = "";
  int savedLoopFlag = 0;
};
StatusLoop statusLoop;

// Where `LongStatus` and `ShortStatus` point when their records went with the map.
ComponentStatus standInStatus;

const char kDefaultAsset[] = "EUR/USD";

bool hasText(const char* text) { return text && *text; }

bool diagnosticsOn() { return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics); }

// Copies at most kComponentNameLength characters, fills the rest of the field
// with zeros and terminates.
void copyName(char* dest, const char* src) {
  // src may be the destination itself, as when the current name is set again; then only the
  // terminator is written. strnlen bounds the read, so a longer source is cut at 15 characters.
  if (src != dest) {
    const size_t n = src ? strnlen(src, kComponentNameLength) : 0;
    if (n) std::memmove(dest, src, n);
    std::memset(dest + n, 0, kComponentNameLength - n);
  }
  dest[kComponentNameLength] = '\0';
}

// Writes the name and a ':' at out; returns the end.
char* appendName(char* out, const char* name) {
  const size_t n = std::strlen(name);
  std::memcpy(out, name, n);
  out[n] = ':';
  return out + n + 1;
}

bool isShortKey(const std::string& key) {
  return key.size() >= 2 && key.compare(key.size() - 2, 2, ":S") == 0;
}

// The number after key in the factor text. The key must start a line (or
// follow a blank) and be followed by a blank, a tab, '.' or the end, so that
// one component's key never matches inside another's. 0 when missing.
double lookupFactor(const char* text, const std::string& key) {
  if (!hasText(text) || key.empty()) return 0;
  for (const char* p = std::strstr(text, key.c_str()); p; p = std::strstr(p + 1, key.c_str())) {
    // The start of the text counts as a line start. The end of the text passes the second test
    // because strchr also finds the terminating zero of its own string.
    const char before = p == text ? '\n' : p[-1];
    const char after = p[key.size()];
    if (!std::strchr("\n\r \t", before) || !std::strchr(" \t.", after)) continue;
    const char* q = p + key.size();
    while (*q == ' ' || *q == '\t') ++q;
    // The first accepted match decides. A '.' directly after the key belongs to the number, so
    // "EUR/USD:L.75" gives 0.75; text that is no number gives 0.
    return std::strtod(q, nullptr);
  }
  return 0;
}

bool factorsInUse() {
  return !isTrainRun() && testFlag(static_cast<int>(kModeTrainFactors));
}

// 1 is the neutral factor, used in training runs and when the factors flag is off.
double factorOf(const std::string& key) {
  return factorsInUse() ? lookupFactor(g->FactorText, key) : 1;
}

// The record of resolved names (algo "" = none); see findComponentStatus.
ComponentStatus* componentOf(const char* asset, const char* algo, int side) {
  char assetName[kComponentNameLength + 1];
  char algoName[kComponentNameLength + 1];
  copyName(assetName, asset);
  copyName(algoName, algo);
  const char letter = (side & 1) ? 'S' : 'L';
  // "asset:algo:L", or "asset:L" without an algorithm; built by hand, as
  // asset selects it twice per call (the names fit: each is cut to
  // kComponentNameLength).
  char key[2 * kComponentNameLength + 8];
  // The longest key takes 15 + 1 + 15 + 1 + 1 characters and a zero, 34 of the 38 bytes.
  char* end = appendName(key, assetName);
  if (algoName[0]) end = appendName(end, algoName);
  *end++ = letter;
  *end = '\0';

  ComponentStatus* s = componentStatusByKey(key);
  // While findAsset gives null the record stays unbound, and the next lookup tries again.
  if (!s->Asset) {
    s->Asset = findAsset(assetName);
    assetNames.insert(assetName);
    if (diagnosticsOn())
      printMessage(kPrintDiagOnly, "\nAsset %s status %s %i %i", assetName, key,
                   static_cast<int>(reinterpret_cast<intptr_t>(s->Asset)),
                   s->Asset && s->Asset->HistoryCount > 0 ? 1 : 0);
  }
  if (algoName[0] && !s->AlgoName[0]) {
    copyName(s->AlgoName, algoName);
    algoNames.insert(algoName);
  }
  if (s->Asset) s->Asset->AssetFlags |= kAssetComponent;
  if (side & 1) {
    s->Flags |= kComponentShort;
  } else if (!(s->Flags & kComponentNumbered)) {
    // Number 0 is valid, so the flag and not the number tells whether a record was numbered. Short
    // records take no number and leave no gap in the count.
    s->Number = g->ComponentCounter++;
    s->Flags |= kComponentNumbered;
  }
  return s;
}

// The partner of a record, found or created and linked when missing.
ComponentStatus* partnerOf(ComponentStatus* s) {
  // Without an asset there is no name to build the partner's key from, so the result can be null
  // and callers have to check it.
  if (s->Partner || !s->Asset) return s->Partner;
  ComponentStatus* p =
      componentOf(s->Asset->Name, s->AlgoName, (s->Flags & kComponentShort) ? 0 : 1);
  s->Partner = p;
  p->Partner = s;
  return p;
}

// Compares addresses only and never reads through s, so null or a pointer outside the map gives
// false.
bool inMap(const ComponentStatus* s) {
  for (const auto& entry : statusMap)
    if (&entry.second == s) return true;
  return false;
}

// Streaks, results and factors are not merged here; the caller averages the factors itself. The
// maxima rely on sum starting zero-filled.
void addInto(ComponentStatus& sum, const ComponentStatus& s) {
  sum.WinSum += s.WinSum;
  sum.LossSum += s.LossSum;
  sum.WinValue += s.WinValue;
  sum.LossValue += s.LossValue;
  sum.SquareSum += s.SquareSum;
  sum.CycleResult += s.CycleResult;
  sum.WinCount += s.WinCount;
  sum.LossCount += s.LossCount;
  sum.WinningOpen += s.WinningOpen;
  sum.LosingOpen += s.LosingOpen;
  sum.PendingCount += s.PendingCount;
  if (s.LargestWin > sum.LargestWin) sum.LargestWin = s.LargestWin;
  if (s.LargestLoss > sum.LargestLoss) sum.LargestLoss = s.LargestLoss;
  if (s.LargestLossPerLot > sum.LargestLossPerLot) sum.LargestLossPerLot = s.LargestLossPerLot;
  sum.WinMarks |= s.WinMarks;
  sum.LossMarks |= s.LossMarks;
}

void selectSaved(const SavedComponent& c) {
  g->CurrentAsset = c.asset;
  g->LongStatus = c.longStatus;
  g->ShortStatus = c.shortStatus;
}

SavedComponent currentComponent() { return {g->CurrentAsset, g->LongStatus, g->ShortStatus}; }

}  // namespace

const std::map<std::string, ComponentStatus>& componentStatusMap = statusMap;

std::map<std::string, ComponentStatus>& componentMap() {
  componentRecordList.valid = false;  // the caller may change the map
  return statusMap;
}

// componentRecords when its list may not hold: the records of the map, in map
// order.
const std::vector<ComponentStatus*>& rebuildComponentRecords() {
  // The one shared vector is refilled in place, so a loop still walking an earlier result must not
  // add records and ask for the list again.
  std::vector<ComponentStatus*>& list = componentRecordList.records;
  list.clear();
  for (auto& entry : statusMap) list.push_back(&entry.second);
  componentRecordList.valid = true;
  return list;
}
const std::set<std::string>& componentAssetNames() { return assetNames; }
const std::set<std::string>& componentAlgoNames() { return algoNames; }

ComponentStatus* componentStatusByKey(const char* key) {
  const std::string k = key ? key : "";
  ComponentStatus& s = statusMap[k];  // a new record changes the size: componentRecords rebuilds
  // Later lookups end here, so a changed factor text takes effect only after a reset has cleared
  // this flag.
  if (s.Flags & kComponentInitialised) return &s;
  const bool training = isTrainRun() != 0;
  if (training) s.TrainMark = 100;
  s.Factor = factorOf(k);
  if (!isShortKey(k)) {
    // A long record hands its factor to a linked short partner that is not initialised yet; a
    // short record looks up the long factor itself below.
    if (s.Partner && !(s.Partner->Flags & kComponentInitialised))
      s.Partner->PartnerFactor = s.Factor;
  } else {
    std::string longKey = k;
    // Only the last letter differs between the two sides: "EUR/USD:MA:S" becomes "EUR/USD:MA:L".
    longKey.back() = 'L';
    s.PartnerFactor = factorOf(longKey);
  }
  if (training || !testFlag(static_cast<int>(kModeTrainFactors)) || hasText(g->FactorText))
    s.Flags |= kComponentInitialised;
  return &s;
}

ComponentStatus* findComponentStatus(const char* asset, const char* algo, int side) {
  const char* assetName = asset;
  if (!hasText(assetName))
    assetName = g->CurrentAsset && g->CurrentAsset->Name[0] ? g->CurrentAsset->Name : kDefaultAsset;
  return componentOf(assetName, hasText(algo) ? algo : currentAlgoBase(), side);
}

const char* statusKey(const ComponentStatus* s) {
  char* out = tradeServices().tempText();
  if (!s) {
    out[0] = '\0';
    return out;
  }
  // Both names are cut to 15 characters as in componentOf, so the text of a bound record equals
  // its map key.
  const char* asset = s->Asset ? s->Asset->Name : "";
  const char letter = (s->Flags & kComponentShort) ? 'S' : 'L';
  if (s->AlgoName[0])
    std::snprintf(out, TradeServices::kTextSize, "%.15s:%.15s:%c", asset, s->AlgoName, letter);
  else
    std::snprintf(out, TradeServices::kTextSize, "%.15s:%c", asset, letter);
  return out;
}

const char* componentName(const char* asset, const char* algo) {
  char* out = tradeServices().tempText();
  if (hasText(algo))
    std::snprintf(out, TradeServices::kTextSize, "%s:%s", asset ? asset : "", algo);
  else
    std::snprintf(out, TradeServices::kTextSize, "%s", asset ? asset : "");
  return out;
}

const char* currentComponentName() {
  return componentName(g->CurrentAsset ? g->CurrentAsset->Name : "", currentAlgoBase());
}

void selectComponent(ComponentStatus* s) {
  if (!s) return;
  g->CurrentAsset = s->Asset;
  // May add the opposite record to the map. When it gives null, the pointer of the other side
  // stays as it was.
  ComponentStatus* partner = partnerOf(s);
  if (s->Flags & kComponentShort) {
    g->ShortStatus = s;
    if (partner) g->LongStatus = partner;
  } else {
    g->LongStatus = s;
    if (partner) g->ShortStatus = partner;
  }
}

void saveComponent() { saved = currentComponent(); }

void restoreComponent() { selectSaved(saved); }

void enterComponent(ComponentStatus* s) {
  // A null s changes no selection but still overwrites the saved one.
  saveComponent();
  selectComponent(s);
}

void bindComponentStatus(const char* asset) {
  ComponentStatus* l = findComponentStatus(asset, nullptr, 0);
  ComponentStatus* s = findComponentStatus(asset, nullptr, 1);
  // Links both directions at once, so a later selectComponent finds the partner without a lookup.
  // Unlike there, CurrentAsset is left alone.
  l->Partner = s;
  s->Partner = l;
  g->LongStatus = l;
  g->ShortStatus = s;
}

void setAlgoName(const char* name) {
  // The text is copied, so AlgoName does not depend on the lifetime of a record whose name was
  // passed in.
  copyName(algoBuffer, name);
  g->AlgoName = algoBuffer;
}

const char* currentAlgoBase() {
  // Works on a second buffer, so the full name in AlgoName survives the cut: "MA:1" gives "MA".
  // The next call overwrites the result.
  copyName(algoBase, g->AlgoName);
  if (char* colon = std::strchr(algoBase, ':')) *colon = '\0';
  return algoBase;
}

int forStatus(int mode) {
  StatusLoop& l = statusLoop;
  bool first = false;
  // The start call saves the selection, the algorithm name and AssetLoop. They come back only when
  // a later call runs out of records, so a loop left early stays marked as running.
  if (!(mode & 1)) {
    if (l.running) {
      printMessage(kPrintWindowLog, "\nWarning 048: component loop recursion");
      return 0;
    }
    l.running = true;
    l.savedLoopFlag = g->AssetLoop;
    g->AssetLoop = 1;
    l.component = currentComponent();
    copyName(l.algo, g->AlgoName);
    l.cursor = 1;
    first = true;
  } else if (!l.running) {
    return 0;
  }
  for (;;) {
    ComponentStatus* s = componentAt(l.cursor - 1);
    if (!s) break;
    ++l.cursor;
    // Skips the partner of the component just visited: with the long record at position 0 and its
    // short one at 1, the second call finds ShortStatus and moves on. The start call must not
    // skip, since the pair current before the loop is also due a visit.
    if (!first && (s == g->LongStatus || s == g->ShortStatus)) continue;
    selectComponent(s);
    setAlgoName(s->AlgoName);
    return 1;
  }
  // The state is put back before the reset below, because l refers to statusLoop itself and would
  // lose the saved values.
  selectSaved(l.component);
  setAlgoName(l.algo);
  g->AssetLoop = l.savedLoopFlag;
  l = StatusLoop{};
  return 0;
}

ComponentStatus* componentAt(int n) {
  if (n < 0 || n >= static_cast<int>(statusMap.size())) return nullptr;
  // Walks from the start on each call. The loop therefore needs to keep only a position, not an
  // iterator.
  auto it = statusMap.begin();
  std::advance(it, n);
  return &it->second;
}

void markCycleResults() {
  const int cycle = g->WFOCycle;
  for (auto& entry : statusMap) {
    ComponentStatus& s = entry.second;
    // The marks have 32 bits: cycle 3 sets bit value 4, and cycles past 32 leave no mark. A result
    // of 0 sets neither mark, and the result is cleared in every case.
    if (cycle >= 1 && cycle <= 32) {
      const uint32_t bit = 1u << (cycle - 1);
      if (s.CycleResult > 0) s.WinMarks |= bit;
      if (s.CycleResult < 0) s.LossMarks |= bit;
    }
    s.CycleResult = 0;
  }
}

const ComponentStatus* sumComponentStatus(const char* filter) {
  // One record serves all calls, so a caller must use or copy the result before asking for another
  // summary.
  static ComponentStatus sum;
  std::memset(&sum, 0, sizeof sum);
  const bool all = !hasText(filter) || std::strcmp(filter, "*") == 0;
  const bool shortTrades = (g->RunState & kRunShortTrades) != 0;
  double factors = 0, partnerFactors = 0;
  int traded = 0;
  for (const auto& entry : statusMap) {
    const ComponentStatus& s = entry.second;
    // The filter may match anywhere in the key: "EUR" takes "EUR/USD:MA:L", and ":MA:" takes that
    // algorithm on every asset.
    if (!all && entry.first.find(filter) == std::string::npos) continue;
    if ((s.Flags & kComponentShort) && !shortTrades) continue;
    addInto(sum, s);
    // A record without trades keeps the factor it was created with (1
    // without factors in use), which is no OptF of anything it did.
    if (s.WinCount + s.LossCount == 0) continue;
    factors += s.Factor;
    partnerFactors += s.PartnerFactor;
    ++traded;
  }
  if (traded > 0) {
    // Each traded record weighs the same whatever its trade count: factors 0.2 and 0.4 give 0.3.
    sum.Factor = factors / traded;
    sum.PartnerFactor = partnerFactors / traded;
  }
  return &sum;
}

void resetComponentStatus(int level) {
  if (level < 1) return;
  for (auto& entry : statusMap) {
    ComponentStatus& s = entry.second;
    // Must come before the second memset, whose range includes NameText; otherwise the pointer
    // would be lost with its block still allocated.
    freeMemory(s.NameText);
    s.NameText = nullptr;
    // Two ranges are zeroed: everything before Flags, and TrainMark up to Partner, which includes
    // both factors. Number, Results, AlgoName, the links and the sample fields stay.
    std::memset(&s, 0, offsetof(ComponentStatus, Flags));
    std::memset(&s.TrainMark, 0,
                offsetof(ComponentStatus, Partner) - offsetof(ComponentStatus, TrainMark));
    // This also clears kComponentInitialised, so the next lookup by key fetches the zeroed factors
    // again. The side and numbered flags stay.
    s.Flags &= ~kComponentPerRunFlags;
  }
  if (level < 3) return;
  // Has to be asked before the map is cleared, as the addresses can no longer be found afterwards.
  const bool longInMap = inMap(g->LongStatus), shortInMap = inMap(g->ShortStatus);
  for (auto& entry : statusMap) {
    // The map's records hold these blocks as raw pointers, so clearing the map would not release
    // them.
    freeMemory(entry.second.SampleText);
    freeMemory(entry.second.LearnBuffer2);
  }
  statusMap.clear();
  // The size check alone would miss a map emptied and refilled to the same count, leaving the list
  // with dangling pointers.
  componentRecordList.valid = false;
  assetNames.clear();
  algoNames.clear();
  std::memset(&standInStatus, 0, sizeof standInStatus);
  // Only pointers that led into the map are redirected; one that pointed elsewhere or was null
  // keeps its value.
  if (longInMap) g->LongStatus = &standInStatus;
  if (shortInMap) g->ShortStatus = &standInStatus;
  saved = SavedComponent{};
  // A loop cut off by the reset never reaches its own end, so AssetLoop is put back here. The next
  // continuing forStatus call then returns 0.
  if (statusLoop.running) g->AssetLoop = statusLoop.savedLoopFlag;
  statusLoop = StatusLoop{};
}

const char* ComponentFacts::componentName() const { return currentComponentName(); }

void useComponentFacts() {
  // Static, so the address handed over stays valid after this function returns.
  static ComponentFacts facts;
  setAssetFacts(&facts);
}

}  // namespace engine
