// The host column of script_functions.tbl, expanded. A host is taken as it
// is when its C++ signature is the script's; an overloaded C++ name is picked
// by a cast to the form the row stands for.
#include "engine/linkage/script_function_hosts.h"

#include <cstddef>

#include "analysis/learning/advise.h"
#include "analysis/number_format.h"
#include "analysis/plot_functions.h"
#include "analysis/run_progress.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/history_download.h"
#include "engine/assets/history_files.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/core/flags.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/core/price_access.h"
#include "engine/core/random.h"
#include "engine/core/script_time.h"
#include "engine/core/series.h"
#include "engine/core/timer.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/linkage/script_registrations.h"
#include "engine/linkage/shared_memory.h"
#include "engine/messages/message_printer.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_reports.h"
#include "scriptlib/data/data_download.h"
#include "scriptlib/data/dataset_files.h"
#include "scriptlib/data/dataset_import.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/indicators/currency_strength.h"
#include "scriptlib/indicators/cycles.h"
#include "scriptlib/indicators/day_prices.h"
#include "scriptlib/indicators/distributions.h"
#include "scriptlib/indicators/filters.h"
#include "scriptlib/indicators/fuzzy.h"
#include "scriptlib/indicators/moving_averages.h"
#include "scriptlib/indicators/normalization.h"
#include "scriptlib/indicators/oscillators.h"
#include "scriptlib/indicators/ranges_bands.h"
#include "scriptlib/indicators/seasons.h"
#include "scriptlib/indicators/signal_tests.h"
#include "scriptlib/indicators/statistics.h"
#include "scriptlib/indicators/talib_functions.h"
#include "scriptlib/indicators/zigzag.h"
#include "scriptlib/math/matrices.h"
#include "scriptlib/math/pattern_distance.h"
#include "scriptlib/math/polynomial_fit.h"
#include "scriptlib/math/portfolio.h"
#include "scriptlib/math/stat_helpers.h"
#include "scriptlib/net/ftp_transfers.h"
#include "scriptlib/net/http_requests.h"
#include "scriptlib/system/system_functions.h"
#include "scriptlib/system/system_hooks.h"
#include "scriptlib/system/text_functions.h"
#include "ui/version.h"

namespace engine {

namespace {

// A function's address as a registration word; STUB rows give null.
template <typename Function>
void* hostAddress(Function* function) {
  // The template accepts a function of any signature and drops its type, so nothing after this
  // point can check that a host fits its script declaration. An overloaded name can't be deduced
  // here, which is why such rows carry a cast.
  return reinterpret_cast<void*>(function);
}
// A null constant has no function type to deduce, so rows without a host need this overload to
// compile.
void* hostAddress(std::nullptr_t) { return nullptr; }

#define STUB nullptr

// The table is included twice with different macros. In this pass rule rows expand to nothing, so
// the index counts script rows only. Name, overload and result are dropped as well, which leaves a
// row's position as its only identity in the array.
void* const kHosts[] = {
#define TAVRO_SCRIPT_FUNCTION(name, overload, result, host) hostAddress(host),
#define TAVRO_RULE_FUNCTION(name, result, host)
#include "engine/linkage/script_functions.tbl"
#undef TAVRO_SCRIPT_FUNCTION
#undef TAVRO_RULE_FUNCTION
};
// This catches a row added or removed without the matching count, but not two rows that changed
// places: the size stays the same then.
static_assert(sizeof kHosts / sizeof kHosts[0] == kScriptRegistrations);

// The second pass turns the macros round: script rows vanish and rule rows are numbered from 0 on
// their own.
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
  // Only the two addresses are passed, no lengths, so the static_asserts above are what ties the
  // arrays to the expected counts. The arrays are filled through ordinary function calls, possibly
  // at program start, so this should not run from another file's static initializer.
  attachScriptFunctionHosts(kHosts, kRuleHosts);
  // The hook forwards to takeCallSignature and so uses up the record: a variadic function has to
  // ask once and keep the count and signature, because a second call gives false until paraNumber
  // runs again.
  scriptlib::systemHooks().callSignature = [](int* count, uint32_t* signature) {
    return takeCallSignature(count, signature);
  };
}

}  // namespace engine
