// Amounts of the Lastova plug-in: replies read as a tree of tokens (members
// by name in any order, array elements), the quantity step of a symbol as
// the exchange states it, and the conversions between lots and quantities
// of the base asset. Quantities sent are on the exchange's step; lots read
// back are whole lots of what was filled, never more.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/Lastova/lastova_session.h"

namespace lastova {

namespace {

constexpr int kKeptRules = 16;
// Relative error allowed for a number that went through a float (whose own
// is below 6e-8).
constexpr double kFloatError = 2e-7;

struct LotRule {
  char symbol[32];
  double step;
  double minimum;
};
LotRule rules[kKeptRules];
int ruleCount = 0;

const plugin_json::JsonToken* token(int index) {
  return index >= 0 && index < json.count() ? &json.pool()[index] : nullptr;
}

bool sameText(const plugin_json::JsonToken& t, const char* text) {
  const size_t length = std::strlen(text);
  return t.type == plugin_json::kJsonString && static_cast<size_t>(t.end - t.start) == length &&
         std::strncmp(reply + t.start, text, length) == 0;
}

// Decimals of a step (0.00001 has 5), at most 8.
int stepDecimals(double step) {
  if (!(step > 0)) return 0;
  for (int d = 0; d < 8; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::pow(10.0, d)) return d;
  }
  return 8;
}

}  // namespace

int jsonMember(int object, const char* key) {
  if (object < 0) object = token(0) && token(0)->type == plugin_json::kJsonObject ? 0 : -1;
  const plugin_json::JsonToken* o = token(object);
  if (!o || o->type != plugin_json::kJsonObject || !key) return -1;
  for (int i = object + 1; i + 1 < json.count(); ++i) {
    const plugin_json::JsonToken& k = json.pool()[i];
    if (k.start >= o->end && o->end >= 0) break;
    if (k.parent == object && sameText(k, key) && json.pool()[i + 1].parent == i) return i + 1;
  }
  return -1;
}

int jsonElement(int array, int i) {
  const plugin_json::JsonToken* a = token(array);
  if (!a || a->type != plugin_json::kJsonArray || i < 0) return -1;
  int n = 0;
  for (int k = array + 1; k < json.count(); ++k) {
    const plugin_json::JsonToken& e = json.pool()[k];
    if (e.start >= a->end && a->end >= 0) break;
    if (e.parent == array && n++ == i) return k;
  }
  return -1;
}

const char* jsonText(int index, char* out, size_t size) {
  const plugin_json::JsonToken* t = token(index);
  if (!size) return out;
  out[0] = '\0';
  if (!t || (t->type != plugin_json::kJsonString && t->type != plugin_json::kJsonPrimitive)) return out;
  const int length = t->end - t->start;
  std::snprintf(out, size, "%.*s", length, reply + t->start);
  return out;
}

double jsonNumber(int index) {
  char text[64];
  return number(jsonText(index, text, sizeof text));
}

double freeBalance(const char* asset) {
  char* text = signedRestRequest("v3/account", nullptr, kSignedGet);
  if (!text) return -1;
  json.jsonValue(text, nullptr);
  const int balances = jsonMember(-1, "balances");
  if (balances < 0) return -1;
  double sum = 0;
  char name[32];
  for (int i = 0, b; (b = jsonElement(balances, i)) >= 0; ++i)
    if (std::strcmp(jsonText(jsonMember(b, "asset"), name, sizeof name), asset) == 0)
      sum += jsonNumber(jsonMember(b, "free"));
  return sum;
}

bool symbolLotRule(const char* symbol, double* step, double* minimum) {
  *step = *minimum = 0;
  for (int i = 0; i < ruleCount; ++i)
    if (std::strcmp(rules[i].symbol, symbol) == 0) {
      *step = rules[i].step;
      *minimum = rules[i].minimum;
      return true;
    }
  char parameters[96];
  std::snprintf(parameters, sizeof parameters, "?symbol=%s", symbol);
  char* text = signedRestRequest("v3/exchangeInfo", parameters, kUnsignedGet);
  if (!text) return false;
  json.jsonValue(text, nullptr);
  const int entry = jsonElement(jsonMember(-1, "symbols"), 0);
  char name[32];
  if (entry < 0 || std::strcmp(jsonText(jsonMember(entry, "symbol"), name, sizeof name), symbol) != 0) return false;
  const int filters = jsonMember(entry, "filters");
  for (int i = 0, f; (f = jsonElement(filters, i)) >= 0; ++i) {
    char kind[32];
    if (std::strcmp(jsonText(jsonMember(f, "filterType"), kind, sizeof kind), "LOT_SIZE") != 0) continue;
    *step = jsonNumber(jsonMember(f, "stepSize"));
    *minimum = jsonNumber(jsonMember(f, "minQty"));
    if (!(*step > 0)) return false;
    LotRule& r = rules[ruleCount < kKeptRules ? ruleCount++ : kKeptRules - 1];
    copyText(r.symbol, sizeof r.symbol, symbol);
    r.step = *step;
    r.minimum = *minimum;
    return true;
  }
  return false;
}

double onStep(double quantity, double step, bool down) {
  if (!(step > 0)) step = 1e-8;
  const double steps = quantity / step;
  // A lot amount that came through a float is off by up to 6e-8 of itself,
  // either way: that is no step.
  const double n = down ? std::floor(steps + std::max(1e-6, steps * kFloatError)) : std::round(steps);
  return n * step;
}

int lotsOfQuantity(double quantity, double step) {
  const double lot = session.lotAmount;
  if (!(lot > 0) || !(quantity > 0)) return 0;
  if (step > 0) quantity = onStep(quantity, step, true);
  const double lots = quantity / lot;
  return static_cast<int>(std::floor(lots + std::max(1e-6, lots * kFloatError)));
}

void formatQuantity(char* out, size_t size, double quantity, double step) {
  const int fromValue = quantity < 1 ? 8 : quantity < 30 ? 4 : quantity < 300 ? 2 : 0;
  const int decimals = fromValue > stepDecimals(step) ? fromValue : stepDecimals(step);
  std::snprintf(out, size, "%.*f", decimals, quantity);
}

}  // namespace lastova
