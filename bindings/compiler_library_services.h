// The engine's compiler services on the real compiler library: each method
// one call of the library entry of the same name. Installed in the service
// record at start-up by the program; engine tests get the stand-in or their
// own doubles.
#pragma once

namespace engine {

// Registers the compiler library as the engine's compiler services.
void attachCompilerLibrary();

}  // namespace engine
