// The binding of the script functions to their hosts in the engine, the
// script function library and the analysis library. Lives in its own library
// (tavro_script_functions) because it is the one place that links all three;
// the program attaches it once at start-up. GUI thread only.
#pragma once

namespace engine {

// Hands the host of every built script function to the registrations and
// installs the call-signature hook through which variadic script functions
// read the argument layout that `paraNumber` recorded.
void attachScriptFunctions();

}  // namespace engine
