// The registration list expanded for the engine, one stand-in per entry, the
// host addresses, and their registration with the compiler. A stand-in is
// instantiated per entry from its index, so it can name its function and
// return in the register its caller reads. GUI thread only.
#include "engine/linkage/script_registrations.h"

#include <array>
#include <cstring>
#include <utility>

#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/state/compiler_services.h"

namespace engine {

namespace {

// The table's result column is pasted onto TAVRO_RESULT_, so an entry must say int or var; another
// word names an undefined identifier and stops the build.
#define TAVRO_RESULT_int ScriptResult::kInt
#define TAVRO_RESULT_var ScriptResult::kVar

// Registrations first, then the rule functions: one index space for the
// stand-ins.
constexpr ScriptRegistration kEntries[] = {
#define TAVRO_SCRIPT_FUNCTION(name, overload, result, host) {#name, overload, TAVRO_RESULT_##result},
#define TAVRO_RULE_FUNCTION(name, result, host) {#name, 0, TAVRO_RESULT_##result},
#include "engine/linkage/script_functions.tbl"
#undef TAVRO_SCRIPT_FUNCTION
#undef TAVRO_RULE_FUNCTION
};
constexpr int kEntryCount = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);
static_assert(kEntryCount == kScriptRegistrations + kRuleFunctions,
              "the registration list holds 562 registrations and 2 rule functions");

// std::strcmp can't be used in constant expressions, hence this loop. The final comparison tells a
// prefix from a match: "eq" against "eqF" stops at '\0' against 'F' and gives false.
constexpr bool sameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Counts a name only where it first appears, so 562 registrations under 504 names means that 58
// entries repeat an earlier name as further forms.
constexpr int countNames() {
  int names = 0;
  for (int i = 0; i < kScriptRegistrations; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) seen = sameName(kEntries[i].name, kEntries[j].name);
    names += seen ? 0 : 1;
  }
  return names;
}
static_assert(countNames() == kScriptFunctionNames, "562 registrations under 504 names");

// One flag per entry, not per name: two forms of the same function each report once.
bool reported[kEntryCount];

void reportStandIn(int index) {
  if (reported[index]) return;
  reported[index] = true;
  printMessage(kPrintWindowLog, "\nError 063: %s not available yet", kEntries[index].name);
}

template <int I>
int intStandIn() {
  reportStandIn(I);
  return 0;
}

template <int I>
double varStandIn() {
  reportStandIn(I);
  return 0.0;
}

template <int I>
void* standInOf() {
  if constexpr (kEntries[I].result == ScriptResult::kVar)
    return reinterpret_cast<void*>(&varStandIn<I>);
  else
    return reinterpret_cast<void*>(&intStandIn<I>);
}

template <int... I>
std::array<void*, kEntryCount> makeStandIns(std::integer_sequence<int, I...>) {
  return {standInOf<I>()...};
}

// Element i belongs to kEntries[i]; scriptFunctionBuilt relies on this by comparing addresses at
// the same index.
const std::array<void*, kEntryCount> standIns =
    makeStandIns(std::make_integer_sequence<int, kEntryCount>());
// Must stay below standIns: objects in one source file are initialised in order of definition, and
// this one copies the other.
std::array<void*, kEntryCount> hosts = standIns;

// belowF is an ordinary registration, so rule files get the same host as scripts. The -1 for a
// missing name fails the assertion below at compile time.
constexpr int kBelowF = [] {
  for (int i = 0; i < kScriptRegistrations; ++i)
    if (sameName(kEntries[i].name, "belowF")) return i;
  return -1;
}();
static_assert(kBelowF >= 0, "rule files call belowF");

}  // namespace

const ScriptRegistration& scriptRegistration(int i) { return kEntries[i]; }
const ScriptRegistration& ruleFunction(int i) { return kEntries[kScriptRegistrations + i]; }

// Searches the registrations only; the rule functions behind them are not found here.
int findScriptRegistration(const char* name, int overload) {
  if (!name) return -1;
  for (int i = 0; i < kScriptRegistrations; ++i)
    if (kEntries[i].overload == overload && std::strcmp(kEntries[i].name, name) == 0) return i;
  return -1;
}

void* scriptFunctionHost(int i) { return hosts[i]; }
void* ruleFunctionHost(int i) { return hosts[kScriptRegistrations + i]; }
bool scriptFunctionBuilt(int i) { return hosts[i] != standIns[i]; }

// Rewrites every slot on each call, so hosts from an earlier call don't survive a null entry or a
// null array. Table words already written keep the old addresses, hence attaching comes first.
void attachScriptFunctionHosts(void* const* scriptHosts, void* const* ruleHosts) {
  for (int i = 0; i < kScriptRegistrations; ++i)
    hosts[i] = scriptHosts && scriptHosts[i] ? scriptHosts[i] : standIns[i];
  for (int i = 0; i < kRuleFunctions; ++i) {
    const int k = kScriptRegistrations + i;
    hosts[k] = ruleHosts && ruleHosts[i] ? ruleHosts[i] : standIns[k];
  }
}

void registerScriptApi() {
  CompilerServices& compiler = compilerServices();
  for (int i = 0; i < kScriptRegistrations; ++i)
    compiler.RegisterApiFunction(kEntries[i].name, hosts[i], kEntries[i].overload);
}

void registerRuleFunctions() {
  CompilerServices& compiler = compilerServices();
  for (int i = 0; i < kRuleFunctions; ++i)
    compiler.RegisterApiFunction(ruleFunction(i).name, ruleFunctionHost(i), 0);
  compiler.RegisterApiFunction("belowF", hosts[kBelowF], 0);
}

void writeRuntimeFunctionWords(RuntimeFunctionTable& table) {
  static_assert(kRuntimeTableRegistrations + 1 == kRuntimeFunctionWords);
  // Registrations 553 to 561 get no word; scripts reach them through the compiler's registration
  // alone.
  for (int i = 0; i < kRuntimeTableRegistrations; ++i)
    table.word[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hosts[i]));
  table.word[kRuntimeTableRegistrations] = 0;
}

void resetStandInReports() {
  for (bool& r : reported) r = false;
}

}  // namespace engine
