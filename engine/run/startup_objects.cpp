// Construction of the process-wide objects in their fixed order. The locks are
// function-local statics (so code that runs earlier, such as a test, still
// gets them); the constructor makes sure they exist first.
#include "engine/run/startup_objects.h"

#include <chrono>

#include "engine/core/file_lock.h"
#include "engine/state/compiler_services.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/named_lock.h"

namespace engine {

namespace {

std::thread::id guiThread;
uint32_t startTicks = 0;

}  // namespace

platform::NamedLock& brokerApiLock() {
  static platform::NamedLock lock("TAVRO_BROKER");
  return lock;
}

StartupObjects::StartupObjects(LibraryHooks analysis, LibraryHooks scriptLibrary,
                               LibraryHooks keySender)
    : analysis_(analysis), scriptLibrary_(scriptLibrary), keySender_(keySender) {
  fileAccessLock();   // "TAVRO_MSG", not owned
  brokerApiLock();    // "TAVRO_BROKER", not owned
  // Plot curves and plot buffers live with analysis.
  if (analysis_.attach) analysis_.attach();
  if (scriptLibrary_.attach) scriptLibrary_.attach();
  guiThread = std::this_thread::get_id();
  startTicks = platform::millisecondsSinceStart();
  if (keySender_.attach) keySender_.attach();
  CompilerServices& compiler = compilerServices();
  // The built-in table (LoadLibrary, GetProcAddress, Sleep and the C run-time
  // functions) belongs to the compiler library and is complete as it is.
  compiler.LoadApiDef();
}

StartupObjects::~StartupObjects() {
  compilerServices().ShutdownCompiler();
  if (keySender_.detach) keySender_.detach();
  if (scriptLibrary_.detach) scriptLibrary_.detach();
  if (analysis_.detach) analysis_.detach();
}

std::thread::id guiThreadId() { return guiThread; }
uint32_t startTick() { return startTicks; }

}  // namespace engine
