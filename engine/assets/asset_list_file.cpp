// Reading and writing asset lists.
#include "engine/assets/asset_list_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/state/analysis_services.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

constexpr int kNumberFields = 10;
constexpr int kExtraFields = 8;
constexpr size_t kSymbolLength = 127;
constexpr size_t kExtraLength = 11;
const char* const kHeader =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol";

// One parsed line: how many fields matched (as the line's scan counts them:
// the name, each number, the symbol and each extra column, up to the first
// field that doesn't match) and their values.
struct ListLine {
  int fields = 0;
  std::string name;
  float numbers[kNumberFields] = {};
  std::string symbol;
  std::vector<std::string> extras;
};

// Fields of one line, split at ','.
std::vector<std::string> splitLine(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    parts.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// A number field matches when it begins (after blanks) with a number; the
// scan goes on only when nothing else follows it.
bool parseNumber(const std::string& text, float* value, bool* clean) {
  const char* s = text.c_str();
  char* end = nullptr;
  *value = std::strtof(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t') ++end;
  *clean = *end == 0;
  return true;
}

ListLine scanLine(const std::string& line) {
  ListLine out;
  std::vector<std::string> parts = splitLine(line);
  if (parts[0].empty()) return out;
  out.name = parts[0];
  out.fields = 1;
  size_t i = 1;
  for (int n = 0; n < kNumberFields; ++n, ++i) {
    bool clean = false;
    if (i >= parts.size() || !parseNumber(parts[i], &out.numbers[n], &clean)) return out;
    out.fields++;
    if (!clean) return out;
  }
  if (i >= parts.size() || parts[i].empty()) return out;
  out.symbol = parts[i++].substr(0, kSymbolLength);
  out.fields++;
  for (int n = 0; n < kExtraFields && i < parts.size() && !parts[i].empty(); ++n, ++i) {
    out.extras.push_back(parts[i]);
    out.fields++;
  }
  return out;
}

bool isNumberText(const std::string& text) {
  for (char c : text)
    if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))) return false;
  return true;
}

void replaceAll(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
}

// With the "Comma" setting: ',' to ';', then '.' to ','.
std::string toLocalCsv(std::string text) {
  if (!assetServices().commaSetting()) return text;
  replaceAll(text, ',', ';');
  replaceAll(text, '.', ',');
  return text;
}

// The most an asset list can hold: its 8000 assets at far more than the
// longest line each, with comments. The list is read whole.
constexpr int64_t kMaxListSize = int64_t{64} << 20;

// Why a list that is there can't be read, for its message.
std::string listFailureText(const std::string& name, int error) {
  if (error == EFBIG) return "too large for an asset list";
  return platform::openFailureText(platform::convertPath(name), error);
}

// Opens the list: a name with a folder as it is, then in the history folder.
// A missing list is silently none; one that is there but can't be read (a
// named pipe, a folder, no right to it, a size far beyond any list's) is
// named with the reason, and stops a run that asked for it.
FILE* openList(const char* listName) {
  std::string names[2];
  if (std::strchr(listName, '\\')) names[0] = listName;
  names[1] = historyFileName(listName, 2, 0);
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (FILE* f = openFile(("#" + name).c_str(), "rb", kMaxListSize)) return f;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) continue;
    printMessage(kPrintErrorStop, "\nError 062: Can't read %s (%s)", name.c_str(),
                 listFailureText(name, error).c_str());
    return nullptr;
  }
  return nullptr;
}

void storeExtraColumns(AssetRecord* a, const std::vector<std::string>& extras) {
  for (size_t n = 0; n < extras.size() && n < kExtraFields; ++n) {
    std::string text = trimField(extras[n].substr(0, kExtraLength));
    ExtraColumn& column = a->ExtraColumns[n];
    std::memset(&column, 0, sizeof column);
    if (isNumberText(text))
      column.value = std::atof(text.c_str());
    else
      std::snprintf(column.text, sizeof column.text, "%s", text.c_str());
  }
}

bool sameAssetName(const char* a, const char* b) {
  return strncasecmp(a, b, kAssetNameLength) == 0;
}

}  // namespace

void loadAssetList(const char* listName, int flags) {
  AssetServices& host = assetServices();
  if (flags & kListClear) {
    clearAssetMap();
    g->StatusFlags &= ~kStatusKept;
    return;
  }
  if ((flags & kListOnce) && (g->StatusFlags & kStatusKept)) return;
  if (!((flags & kListFillBox) && !(flags & kListOnce))) g->StatusFlags |= kStatusKept;
  if (flags & kListFillBox) host.assetBoxReset();
  std::string name = listName ? listName : host.defaultAssetList();
  if ((g->OptionFlags & kOptVerbosity) >= 3)
    printMessage(kPrintWindowLog, "\nLoad %s", name.c_str());

  FILE* f = openList(name.c_str());
  if (!f) {
    if (!g->CurrentAsset) g->CurrentAsset = findAsset("Null");
    return;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  platform::dropByteOrderMark(text);
  if (text.find(';') != std::string::npos) {
    replaceAll(text, ',', '.');
    replaceAll(text, ';', ',');
  }

  g->AssetsListed = 0;
  g->DataFlags |= kDataMarginCapital;
  char** names = assetNameList();
  const char* selected = stateSources().selectedAssetName();
  AssetRecord* first = nullptr;
  int lineNumber = 1;
  for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size() &&
                                    g->AssetsListed < kMaxListedAssets;
       at = text.find('\n', at + 1)) {
    ++lineNumber;
    size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ListLine fields = scanLine(line);
    if (fields.fields <= 1) continue;
    if (fields.fields <= kNumberFields) {
      reportWrongFormat(name.c_str());
      break;
    }
    std::string assetName = trimField(fields.name);
    if (assetName.empty() || assetName[0] == '#' || assetName[0] == '/') continue;
    if (!std::all_of(std::begin(fields.numbers), std::end(fields.numbers),
                     [](float v) { return std::isfinite(v); })) {
      // "nan" or "inf" would reach every cost and margin figure of the run.
      printMessage(kPrintWindowLog, "\nError 064: %s wrong format in line %i (%s)",
                   name.c_str(), lineNumber, assetName.c_str());
      break;
    }
    AssetRecord* a = findAsset(assetName.c_str());
    if (!a) continue;  // a name that begins with a zero byte names nothing
    if (!g->CurrentAsset && selected && sameAssetName(assetName.c_str(), selected))
      g->CurrentAsset = a;
    if (!first) first = a;
    std::snprintf(a->Name, sizeof a->Name, "%.15s", assetName.c_str());
    names[g->AssetsListed++] = a->Name;
    const float* v = fields.numbers;
    a->Price = v[0];
    a->Spread = v[1];
    a->RollLong = v[2];
    a->RollShort = v[3];
    a->PIP = v[4];
    a->PIPCost = v[5];
    a->MarginCost = v[6];
    a->Leverage = v[7];
    a->LotAmount = v[8];
    a->Commission = v[9];
    storeExtraColumns(a, fields.extras);
    parseAssetSymbols(a, trimField(fields.symbol).c_str());
    validateAssetRecord(a);
    if (flags & kListFillBox) host.assetBoxAdd(a->Name);
    a->AssetFlags |= static_cast<uint32_t>(flags & kListReloadMark);
  }
  if (!g->CurrentAsset) g->CurrentAsset = first;
  names[g->AssetsListed] = nullptr;

  if (flags & kListFillBox) {
    if (!host.assetBoxSelect(selected ? selected : "") && (flags & kListSelectFirst)) {
      std::string firstEntry = host.assetBoxFirst();
      if (!firstEntry.empty()) {
        host.assetBoxSelect(firstEntry);
        host.setSelectedAsset(firstEntry);
      }
    }
  }
}

void writeAssetsCsv() {
  auto& map = assetMap();
  if (map.empty()) return;
  FileRewrite list("Log\\Assets.csv");
  FILE* f = list.file();
  if (!f) return;
  std::string header = toLocalCsv(kHeader);
  std::fwrite(header.data(), 1, header.size(), f);
  for (auto& entry : map) {
    const AssetRecord& a = entry.second;
    if (!a.Name[0] || a.Price == 0) continue;
    double m = a.PriceMultiplier;
    double price = m != 0 ? (a.Price - a.PriceOffset) / m : a.Price;
    double spread = m != 0 ? a.Spread / m : a.Spread;
    double pip = m != 0 ? a.PIP / m : a.PIP;
    char margin[64];
    if (a.AssetFlags & kAssetMarginFromLeverage)
      std::snprintf(margin, sizeof margin, ",0");
    else
      std::snprintf(margin, sizeof margin, ",%.4f", a.MarginCost + 4.9e-06);
    char line[512];
    std::snprintf(line, sizeof line, "\r\n%s,%s,%s,%.4f,%.4f,%.5f,%.6f%s,%.3f,%.2f,%.3f,%s", a.Name,
                  analysisServices().formatPrice(price, 0), analysisServices().formatPrice(spread, 0), a.RollLong,
                  a.RollShort, pip, a.PIPCost + 4.9e-08, margin, a.Leverage + 4.9e-05,
                  a.LotAmount + 0.00049, a.Commission + 4.9e-05, a.OrderSymbol);
    std::string local = toLocalCsv(line);
    std::fwrite(local.data(), 1, local.size(), f);
  }
  list.commit();
}

std::string trimField(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (e - b >= 2 && text[b] == '"' && text[e - 1] == '"') {
    ++b;
    --e;
  }
  return text.substr(b, e - b);
}

}  // namespace engine
