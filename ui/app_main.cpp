// The Tavro program: starts the application and runs the main window. The
// engine's services are handed to the window through the start-up hooks.
#include "ui/app_start.h"

int main(int argc, char** argv) {
  ui::StartupHooks hooks;
  return ui::startApplication(argc, argv, std::move(hooks));
}
