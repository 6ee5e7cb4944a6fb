// File name builders.
#include "engine/assets/file_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

// Size of each static name in this file; snprintf cuts longer names at 1023 characters and still
// ends them with a 0.
constexpr int kNameSize = 1024;
// Room of a temporary text of the analysis formatters.
constexpr int kShortNameSize = 512;

// An empty text stands in for a null ScriptName, so the builders never hand null to a %s.
const char* scriptName() { return g->ScriptName ? g->ScriptName : ""; }

// The base of the script's data files, with or without the asset part.
const char* dataBase() {
  // The text returned is buildFileName's static one, not this base, so a later buildFileName call
  // overwrites it.
  static char base[kNameSize];
  std::snprintf(base, sizeof base, "Data\\%s", scriptName());
  return buildFileName(base, !(g->RunState & kRunScriptAssets));
}

}  // namespace

const char* buildFileName(const char* base, int withAsset) {
  static char name[kNameSize];
  // Copied before syncAssetSelector runs and before name is written, so base may itself be an
  // earlier result of this function.
  char copy[kNameSize];
  std::snprintf(copy, sizeof copy, "%s", base ? base : "");
  AssetRecord* asset = withAsset ? analysisServices().syncAssetSelector() : nullptr;
  // The asset's name alone loses its separators: base "Data\Test" and asset "EUR/USD" give
  // "Data\Test_EURUSD".
  if (asset && asset->Name[0])  // cut at the buffer's end like the base
    std::snprintf(name, sizeof name, "%s", (std::string(copy) + "_" + safeFileName(asset->Name)).c_str());
  else
    std::snprintf(name, sizeof name, "%s", copy);
  return name;
}

const char* logFileName(int withAsset, int n) {
  char base[kNameSize];
  // snprintf returns the full length even when it cuts the text; the number is appended only if
  // len still lies inside base.
  int len = std::snprintf(base, sizeof base, "Log\\%s%s", scriptName(),
                          (g->RunState & kRunNoTrainPage) ? "_re" : "");
  if (g->LogNumber != 0 && len > 0 && len < kNameSize)
    std::snprintf(base + len, sizeof base - len, "_%i", g->LogNumber);
  // n does not enter the name: a nonzero n just leaves withAsset at 0.
  if (withAsset == 0 && n == 0) withAsset = !(g->RunState & (kRunAssetList | kRunScriptAssets));
  return buildFileName(base, withAsset);
}

const char* dataFileName() { return dataBase(); }

const char* scriptDataFileName(const char* name, int n) {
  static char result[kNameSize];
  // Copied into result before returning, so later buildFileName calls leave that text alone. With
  // n = 2, "csv" gives "Data\Test_2.csv" and "_x.csv" gives "Data\Test_2_x.csv".
  const char* base = dataBase();
  char number[16] = "";
  if (n != 0) std::snprintf(number, sizeof number, "_%i", n);
  if (!name) name = "";
  std::snprintf(result, sizeof result, "%s%s%s%s", base, number, std::strchr(name, '.') ? "" : ".",
                name);
  return result;
}

const char* stripFolder(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '\\');
  const char* other = std::strrchr(path, '/');
  // The later separator wins: "a\b/c.txt" gives "c.txt".
  if (other > slash) slash = other;
  return slash ? slash + 1 : path;
}

char* stripNameSeparators(char* text) {
  if (!text) return text;
  // out never gets ahead of in, so no character is overwritten before it is read.
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != '/' && *in != '.' && *in != ':') *out++ = *in;
  *out = 0;
  return text;
}

const char* safeFileName(const char* text) {
  static char copy[kNameSize];
  std::snprintf(copy, sizeof copy, "%s", text ? text : "");
  return stripNameSeparators(copy);
}

const char* shortFileName(const char* path) {
  char* out = analysisServices().nextTempString();
  std::snprintf(out, kShortNameSize, "%s", stripFolder(path));
  return out;
}

}  // namespace engine
