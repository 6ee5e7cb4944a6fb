// The registered run links: the engine-backed links, or a test's double.
#include "analysis/run_links.h"

#include "analysis/engine_links.h"

namespace analysis {
namespace {

RunLinks* registered = nullptr;

}  // namespace

void setRunLinks(RunLinks* links) { registered = links; }

RunLinks& runLinks() { return registered ? *registered : engineLinks(); }

}  // namespace analysis
