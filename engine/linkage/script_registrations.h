// The registrations of the script functions (script_functions.tbl): names,
// overload numbers and the host address behind each, the stand-ins of the
// functions that are not built yet, the registration with the compiler and
// the words of the runtime function table. The engine knows only names and
// stand-ins; the binding of the real hosts (script_function_hosts.h) hands
// their addresses over at start-up. GUI thread only.
#pragma once
#include <cstdint>

namespace engine {

struct CodeImage;
struct RuntimeFunctionTable;

// How a function returns its value in the script calling convention: a
// double in the x87 register, or a 32-bit word in EAX (int, pointer, none).
enum class ScriptResult { kInt, kVar };

struct ScriptRegistration {
  const char* name;
  int overload;  // 0 the name itself, 1..3 a further form ("name@n")
  ScriptResult result;
};

constexpr int kScriptRegistrations = 562;
constexpr int kScriptFunctionNames = 504;
// Registrations that have a word in the runtime function table.
constexpr int kRuntimeTableRegistrations = 553;
// The functions that a generated rule file calls beside `belowF`.
constexpr int kRuleFunctions = 2;

// Registration i (0 .. kScriptRegistrations - 1), in registration order.
const ScriptRegistration& scriptRegistration(int i);
// Rule function i (0 .. kRuleFunctions - 1): eqF, eq0.
const ScriptRegistration& ruleFunction(int i);
// Index of the registration of name with the overload number, or -1.
int findScriptRegistration(const char* name, int overload);

// The address registered for registration i: the host, or the stand-in.
void* scriptFunctionHost(int i);
void* ruleFunctionHost(int i);
// False while registration i points to its stand-in.
bool scriptFunctionBuilt(int i);

// Installs the hosts: hosts has kScriptRegistrations entries and ruleHosts
// kRuleFunctions, each null where the function is not built (its stand-in
// stays). Called once at start-up, before the runtime function table is
// filled; a test may call it again.
void attachScriptFunctionHosts(void* const* hosts, void* const* ruleHosts);

// The 562 registrations with RegisterApiFunction, in order.
void registerScriptApi();
// The registrations of a generated rule file: eqF, eq0 and belowF.
void registerRuleFunctions();

// Words 0..552 from the hosts of the first 553 registrations, word 553 = 0.
void writeRuntimeFunctionWords(RuntimeFunctionTable& table);

// Lets every stand-in report once more (a new compile or mount).
void resetStandInReports();

}  // namespace engine
