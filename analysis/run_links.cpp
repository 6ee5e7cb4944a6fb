// The installed run links: the engine-backed links, or a test's double.
#include "analysis/run_links.h"

#include "engine/state/service_record.h"

namespace analysis {
namespace {

RunLinks* registered = nullptr;

}  // namespace

void setRunLinks(RunLinks* links) { registered = links; }

RunLinks& runLinks() {
  if (__builtin_expect(registered == nullptr, 0)) engine::serviceMissing("RunLinks");
  return *registered;
}

}  // namespace analysis
