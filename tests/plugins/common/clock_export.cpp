// The one export that the tests' builds of a plug-in add to the plug-in's
// own code (tavro_driven_plugin in tests/plugins/CMakeLists.txt): a test
// installs its clock, and null puts the system's back.
#include "plugins/common/plugin_clock.h"

extern "C" __attribute__((visibility("default"))) void PluginUseClock(plugin_common::PluginClock* clock) {
  plugin_common::usePluginClock(clock);
}
