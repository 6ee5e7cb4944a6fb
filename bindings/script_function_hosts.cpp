// The host column of script_functions.tbl, expanded. A host is taken as it
// is when its C++ signature is the script's; an overloaded C++ name is picked
// by a cast to the form the row stands for.
#include "bindings/script_function_hosts.h"

#include <cstddef>

#include "analysis/engine_links.h"
#include "bindings/script_function_host_headers.h"
#include "engine/state/window_port.h"

namespace engine {

namespace {

// A function's address as a registration word; STUB rows give null.
template <typename Function>
void* hostAddress(Function* function) {
  return reinterpret_cast<void*>(function);
}
// Used while a row is still STUB.
[[maybe_unused]] void* hostAddress(std::nullptr_t) { return nullptr; }

#define STUB nullptr

void* const kHosts[] = {
#define TAVRO_SCRIPT_FUNCTION(name, overload, result, host) hostAddress(host),
#define TAVRO_RULE_FUNCTION(name, result, host)
#include "engine/linkage/script_functions.tbl"
#undef TAVRO_SCRIPT_FUNCTION
#undef TAVRO_RULE_FUNCTION
};
static_assert(sizeof kHosts / sizeof kHosts[0] == kScriptRegistrations);

void* const kRuleHosts[] = {
#define TAVRO_SCRIPT_FUNCTION(name, overload, result, host)
#define TAVRO_RULE_FUNCTION(name, result, host) hostAddress(host),
#include "engine/linkage/script_functions.tbl"
#undef TAVRO_SCRIPT_FUNCTION
#undef TAVRO_RULE_FUNCTION
};
static_assert(sizeof kRuleHosts / sizeof kRuleHosts[0] == kRuleFunctions);

#undef STUB

}  // namespace

void attachScriptFunctions() {
  attachScriptFunctionHosts(kHosts, kRuleHosts);
  scriptlib::systemHooks().callSignature = [](int* count, uint32_t* signature) {
    return takeCallSignature(count, signature);
  };
  scriptlib::systemHooks().pauseUntilStep = [] { pauseUntilStep(); };
  analysis::setCbiFunction(&scriptlib::CBI);
  scriptlib::systemHooks().showAlertBox = [](int show, const char* text) {
    windowPort().showAlertBox(show != 0, text ? text : "");
  };
}

}  // namespace engine
