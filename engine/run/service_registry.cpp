// The service record: one slot per outside service, written by the slots'
// setters and installServices, read by the accessors, checked at run start.
// GUI thread only.
#include "engine/state/service_record.h"

#include <cstdio>
#include <cstdlib>

#include "engine/assets/asset_services.h"
#include "engine/broker/broker_host.h"
#include "engine/core/asset_facts.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/compiler_services.h"
#include "engine/state/run_parts.h"
#include "engine/state/state_sources.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_services.h"

namespace engine {

namespace {

// Turns a slot's pointer into the reference that the accessors below return, so their callers need
// no null test; the name serves only the failure message.
template <class T>
T& filled(T* slot, const char* name) {
  // serviceMissing must not return: the next line dereferences the slot.
  if (__builtin_expect(slot == nullptr, 0)) serviceMissing(name);
  return *slot;
}

}  // namespace

ServiceRecord installedRecord;

// Ends the process. The flush comes first because abort need not write out buffered output.
void serviceMissing(const char* name) {
  std::fprintf(stderr, "service %s not installed\n", name);
  std::fflush(stderr);
  std::abort();
}

// Replaces the whole record, so a slot that is null in r becomes null here too, even if a setter
// had filled it.
void installServices(const ServiceRecord& r) { installedRecord = r; }

// Returns a copy, which later setter calls leave unchanged; passing it to installServices restores
// these slots.
ServiceRecord installedServices() { return installedRecord; }

// Gives the first null slot in this fixed order: with assets and broker both null it returns
// "AssetServices". A slot added to the record needs a line here, or checkServices will pass
// without it.
const char* missingService() {
  const ServiceRecord& r = installedRecord;
  if (!r.analysis) return "AnalysisServices";
  if (!r.stateSources) return "StateSources";
  if (!r.assets) return "AssetServices";
  if (!r.compiler) return "CompilerServices";
  if (!r.runParts) return "RunParts";
  if (!r.assetFacts) return "AssetFacts";
  if (!r.trades) return "TradeServices";
  if (!r.tradeParts) return "TradeParts";
  if (!r.broker) return "BrokerHost";
  return nullptr;
}

// Unlike the accessors, reports an empty slot and returns false instead of aborting. It names one
// service per call.
bool checkServices() {
  const char* missing = missingService();
  if (!missing) return true;
  printMessage(kPrintWindow, "\nError 063: service %s not installed", missing);
  return false;
}

void setAnalysisServices(AnalysisServices* services) { installedRecord.analysis = services; }

void setStateSources(StateSources* sources) { installedRecord.stateSources = sources; }
StateSources& stateSources() { return filled(installedRecord.stateSources, "StateSources"); }

void setAssetServices(AssetServices* services) { installedRecord.assets = services; }
AssetServices& assetServices() { return filled(installedRecord.assets, "AssetServices"); }

void setCompilerServices(CompilerServices* services) { installedRecord.compiler = services; }
CompilerServices& compilerServices() { return filled(installedRecord.compiler, "CompilerServices"); }

void setRunParts(RunParts* p) { installedRecord.runParts = p; }

void setAssetFacts(AssetFacts* facts) { installedRecord.assetFacts = facts; }
// Hands out a const reference although the slot's pointer is not const.
const AssetFacts& assetFacts() { return filled(installedRecord.assetFacts, "AssetFacts"); }

void setTradeServices(TradeServices* services) { installedRecord.trades = services; }
TradeServices& tradeServices() { return filled(installedRecord.trades, "TradeServices"); }

// Stores the pointer only; the object it replaces is not deleted.
void setTradeParts(TradeParts* parts) { installedRecord.tradeParts = parts; }
TradeParts& tradeParts() { return filled(installedRecord.tradeParts, "TradeParts"); }

void setBrokerHost(BrokerHost* host) { installedRecord.broker = host; }
// Reads the slot at each call, so a reference kept from before a setBrokerHost still means the
// earlier host.
BrokerHost& brokerHost() { return filled(installedRecord.broker, "BrokerHost"); }

}  // namespace engine
