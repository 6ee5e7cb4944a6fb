// The Tavro program: fills the engine's service record (engine/state/
// service_record.h): the compiler library behind the compiler services, the
// window's state sources and asset services, the engine's facts of assets and
// components, then the analysis and script
// libraries, attached to the engine in their place among the process-wide
// objects that it constructs in their fixed order with the key sender; binds
// the script functions to their hosts and installs the broker host; then starts
// the application and runs the main window: on the screen when a display can
// be opened and the run is not hidden (the window module loaded then), else as
// the console stand-in. The engine's services are handed to the window through
// the start-up hooks. A fatal signal during a run ends the program with the
// run's log written (engine/run/fatal_signal.h); SIGINT and SIGTERM of a
// command-line run are its Stop (platform/stop_signals.h).
#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_services.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/fatal_signal.h"
#include "engine/run/startup_objects.h"
#include "engine/run/window_state_sources.h"
#include "engine/trades/component_status.h"
#include "platform/stop_signals.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"
#include "ui/app_start.h"
#include "ui/engine_hooks.h"
#include "ui/window_module.h"

int main(int argc, char** argv) {
  platform::catchStopSignals();  // before any thread starts
  engine::endRunsOnFatalSignals();
  engine::attachCompilerLibrary();
  engine::useWindowStateSources();
  engine::useWindowAssetServices();
  engine::useComponentFacts();
  engine::StartupObjects startupObjects({analysis::attachToEngine, analysis::detachFromEngine},
                                        {scriptlib::attachToEngine, scriptlib::detachFromEngine},
                                        {scriptlib::initKeySender, scriptlib::releaseKeySender});
  engine::attachScriptFunctions();
  engine::installPluginBrokerHost();
  return ui::startApplication(argc, argv, ui::engineStartupHooks(), ui::loadWindowView);
}
