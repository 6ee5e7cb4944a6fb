// The Tavro program: puts the compiler library behind the engine's compiler
// services, constructs the process-wide objects in their fixed order, with the
// analysis and script libraries and the key sender attached to the engine in
// their place there, binds the script functions to their hosts, then starts
// the application and runs the main window: on the screen when a display can
// be opened, else as the console stand-in. The engine's services are handed
// to the window through the start-up hooks.
#include "analysis/engine_services.h"
#include "engine/broker/plugin_host.h"
#include "engine/linkage/compiler_library_services.h"
#include "engine/linkage/script_function_hosts.h"
#include "engine/run/startup_objects.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"
#include "ui/app_start.h"
#include "ui/engine_hooks.h"
#include "ui/wx/grid/panel_window.h"
#include "ui/wx/wx_view.h"

int main(int argc, char** argv) {
  engine::attachCompilerLibrary();
  engine::StartupObjects startupObjects({analysis::attachToEngine, analysis::detachFromEngine},
                                        {scriptlib::attachToEngine, scriptlib::detachFromEngine},
                                        {scriptlib::initKeySender, scriptlib::releaseKeySender});
  engine::attachScriptFunctions();
  engine::installPluginBrokerHost();
  // The control panel gets its window once the window system runs.
  auto makeView = [] {
    std::unique_ptr<ui::WindowView> view = ui::wxview::makeWxView();
    if (view) ui::wxview::installPanelWindow();
    return view;
  };
  return ui::startApplication(argc, argv, ui::engineStartupHooks(), makeView);
}
