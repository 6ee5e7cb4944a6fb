// The Tavro program: constructs the process-wide objects in their fixed
// order, binds the script functions to their hosts, then starts the
// application and runs the main window. The engine's services are handed to
// the window through the start-up hooks.
#include "engine/linkage/script_function_hosts.h"
#include "engine/run/app_wiring.h"
#include "engine/run/startup_objects.h"
#include "ui/app_start.h"

int main(int argc, char** argv) {
  engine::StartupObjects startupObjects;
  engine::attachScriptFunctions();
  return ui::startApplication(argc, argv, engine::engineStartupHooks());
}
