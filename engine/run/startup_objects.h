// The program's process-wide objects, constructed before the main window in a
// fixed order and destroyed in reverse order at exit: the "TAVRO_MSG" and
// "TAVRO_BROKER" locks, the services the engine reaches (analysis, compiler),
// the GUI thread and the start tick, the key sender, the API definition file "api.def" and
// the built-in functions that compiled scripts may call without registration.
// One instance, made by main() on the thread that becomes the GUI thread.
#pragma once
#include <cstdint>
#include <thread>

namespace platform {
class NamedLock;
}

namespace engine {

// How a library outside the engine joins the start: attach registers its
// services with the engine, detach withdraws them at exit. Either may be null.
// The engine knows the library only through these two calls.
struct LibraryHooks {
  void (*attach)() = nullptr;
  void (*detach)() = nullptr;
};

class StartupObjects {
 public:
  // analysis: the analysis library, attached in its place of the order (after
  // the two locks, before the GUI thread and the compiler tables) and
  // detached last. Without it the engine keeps its default analysis services.
  // scriptLibrary: the script function library, attached right after analysis
  // (its run parts), detached before it.
  // keySender: the key sender's state, system version, start tick and input
  // library, set up right after the GUI thread is recorded and released before
  // the script library.
  explicit StartupObjects(LibraryHooks analysis = {}, LibraryHooks scriptLibrary = {},
                          LibraryHooks keySender = {});
  ~StartupObjects();
  StartupObjects(const StartupObjects&) = delete;
  StartupObjects& operator=(const StartupObjects&) = delete;

 private:
  LibraryHooks analysis_;
  LibraryHooks scriptLibrary_;
  LibraryHooks keySender_;
};

// The system-wide broker lock, created by the start-up objects (or on first use).
platform::NamedLock& brokerApiLock();

// The thread that ran the start-up objects, and the millisecond tick then.
std::thread::id guiThreadId();
uint32_t startTick();

}  // namespace engine
