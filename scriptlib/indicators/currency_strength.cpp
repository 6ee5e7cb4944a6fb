// The currency strength table and its queries.
#include "scriptlib/indicators/currency_strength.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/state/global_state.h"

namespace scriptlib {

using engine::g;

namespace {

constexpr int kCurrencies = 32;

struct Currency {
  char name[4];
  int count;
  double sum;
  double strength;
};

Currency table[kCurrencies];
int namesInUse = 0;
char answer[9];  // the last ccyMax / ccyMin answer

// The entry of the currency named by the first three characters; a new name
// takes the next free entry. Null when the table is full.
Currency* lookup(const char* name) {
  for (int i = 0; i < namesInUse; i++)
    if (std::strncmp(table[i].name, name, 3) == 0) return &table[i];
  if (namesInUse == kCurrencies) return nullptr;
  Currency& c = table[namesInUse++];
  std::snprintf(c.name, sizeof c.name, "%.3s", name);
  return &c;
}

// Adds v to a currency and returns its new strength.
double credit(Currency* c, double v) {
  c->count += 1;
  c->sum += v;
  return c->strength = c->sum / c->count;
}

double strengthOf(const char* name) {
  const Currency* c = lookup(name);
  return c ? c->strength : 0.0;
}

// The listed asset whose CurrencyStrength is best by `better`, starting from
// 0; its name (at most 8 characters) replaces the answer.
template <class Better>
const char* extremeAsset(Better better) {
  double best = 0.0;
  const engine::AssetRecord* found = nullptr;
  for (char** name = engine::assetNameList(); name && *name; name++) {
    const engine::AssetRecord* a = engine::findAsset(*name);
    if (a && better(a->CurrencyStrength, best)) best = a->CurrencyStrength, found = a;
  }
  if (found) std::snprintf(answer, sizeof answer, "%.8s", found->Name);
  return answer;
}

}  // namespace

void ccyReset() {
  for (Currency& c : table) c.count = 0, c.sum = c.strength = 0.0;
}

void ccySet(double v) {
  engine::AssetRecord* asset = g->CurrentAsset;
  if (!asset || !(asset->AssetFlags & engine::kAssetCurrencyPair)) return;
  Currency* first = lookup(asset->Name);
  Currency* second = std::strlen(asset->Name) >= 7 ? lookup(asset->Name + 4) : nullptr;
  if (!first || !second) return;
  asset->CurrencyStrength = credit(first, v);
  asset->CurrencyStrength -= credit(second, -v);
}

double ccyStrength(const char* text) {
  if (!text || std::strlen(text) < 3) return 0.0;
  if (text[3] != '/') return strengthOf(text);
  return std::strlen(text) >= 7 ? strengthOf(text) - strengthOf(text + 4) : 0.0;
}

const char* ccyMax() {
  return extremeAsset([](double v, double best) { return v > best; });
}

const char* ccyMin() {
  return extremeAsset([](double v, double best) { return v < best; });
}

}  // namespace scriptlib
