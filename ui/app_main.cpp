// The Tavro program: starts the application and runs the main window.
#include <cstdio>

#include "ui/app_start.h"

int main(int, char**) {
  auto window = ui::startApplication();
  char banner[128];
  std::snprintf(banner, sizeof banner, "%s%s", ui::windowTitle(), ".4");
  window->appendMessageLine(banner);
  window->appendMessageLine("");
  return 0;
}
