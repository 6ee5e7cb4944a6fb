// The one record of the services that the engine reaches outside itself:
// analysis, the window's state sources and asset services, the compiler, the
// run seams of the script library, the facts of assets and components that the
// series and market-hour code reads, the script library's texts and the trade
// parts (exits, trade functions, hedging, contracts) for the trade engine, and
// the broker host. The program's main
// installs every slot before the main window runs (each slot's setter, e.g.
// setAnalysisServices, writes its slot); tests fill it with the recording
// doubles of tests/engine/service_doubles.h. A slot has no default: a run
// checks the record at its start and refuses to run while one is empty, and a
// call that reaches an empty slot outside a run stops the program with the
// same "service X not installed". GUI thread only.
#pragma once

namespace engine {

class AnalysisServices;
class StateSources;
class AssetServices;
class CompilerServices;
class RunParts;
class AssetFacts;
class TradeServices;
class TradeParts;
class BrokerHost;

struct ServiceRecord {
  AnalysisServices* analysis = nullptr;
  StateSources* stateSources = nullptr;
  AssetServices* assets = nullptr;
  CompilerServices* compiler = nullptr;
  RunParts* runParts = nullptr;
  AssetFacts* assetFacts = nullptr;
  TradeServices* trades = nullptr;
  TradeParts* tradeParts = nullptr;
  BrokerHost* broker = nullptr;
};

// The installed record. Written only through installServices and the slots'
// setters; read directly by the accessors that the bar loop asks several
// times a bar (analysisServices, runParts).
extern ServiceRecord installedRecord;

// Installs every slot of the record at once (null slots become empty).
void installServices(const ServiceRecord& record);
// The installed record (a copy).
ServiceRecord installedServices();
// The interface name of the first empty slot ("AnalysisServices", ...), or
// null when every slot is filled.
const char* missingService();
// The run's start check: prints "\nError 063: service X not installed" for
// the first empty slot and returns false; true when the record is complete.
bool checkServices();
// Writes "service X not installed" to standard error and ends the program.
[[noreturn]] void serviceMissing(const char* name);

}  // namespace engine
