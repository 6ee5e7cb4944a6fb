// The LookBack request record and the LookBack gate; the context text of
// engine messages.
#include "engine/core/lookback.h"

#include <cstdio>
#include <cstring>

#include "engine/core/asset_facts.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

// The last value to which requireLookBack raised LookBack.
int lookBackRequest = 0;
// The lowered LookBack was reported in this cycle.
bool loweredReported = false;

char contextText[256];

bool hasText(const char* s) { return s && *s; }

}  // namespace

int requireLookBack(int n, const char* name) {
  // Tested before the request codes, so a reset or read also does nothing and returns 0 in these
  // states.
  if (n < 1 || g->LookBack < 1 || (g->RunState & kRunEndOfBars)) return 0;
  // Both codes must be handled before the comparison with LookBack, or they would count as
  // requests for that many bars. The reset also allows the lowered LookBack warning again.
  if (n == kLookBackResetRequest) {
    lookBackRequest = 0;
    loweredReported = false;
    return 0;
  }
  if (n == kLookBackReadRequest) return lookBackRequest;
  if (n > g->LookBack) {
    bool mayRaise = isSetupCall() && !(g->RunState & kRunScriptAssets);
    if (!mayRaise && !(g->StatusFlags & kStatusLookBackError)) {
      // Printed first, so that the error below is read with the lowered value known. With LookBack
      // 80 and n 120 the error names 40 bars (120).
      reportLoweredLookBack();
      printMessage(kPrintStop | kPrintLog | kPrintWindow,
                   "\nError 046: %s LookBack exceeded by %i bars (%i)", contextName(name),
                   n - g->LookBack, n);
      g->StatusFlags |= kStatusLookBackError;
      return lookBackRequest;
    }
    lookBackRequest = n;
    g->LookBack = n;
  }
  return lookBackRequest;
}

void reportLoweredLookBack() {
  // Silent during set-up, where LookBack may still change, and when LookBack is at least the
  // recorded request.
  if (loweredReported || isSetupCall() || g->LookBack < 1 || lookBackRequest <= g->LookBack) return;
  loweredReported = true;
  printMessage(kPrintWindowLog, "\nWarning 046: the script lowered LookBack to %i after its set-up had set it to %i",
               g->LookBack, lookBackRequest);
}

int checkLookBack(int n) {
  g->TimePeriod = n;
  // A TimeFrame of 0 or below counts as 1; n = 20 with TimeFrame 4 asks for 80 bars.
  int frames = g->TimeFrame > 1 ? g->TimeFrame : 1;
  return requireLookBack(n * frames, "");
}

const char* contextName(const char* function) {
  const char* context;
  if (g->AssetCount <= 1) {
    // Returns the caller's own pointer here, not contextText.
    if (!hasText(g->AlgoName)) return function ? function : "";
    context = g->AlgoName;
  } else {
    context = hasText(g->AlgoName) ? assetFacts().componentName()
                                  : assetFacts().assetName(g->CurrentAsset);
  }
  // snprintf cuts a long text at 255 characters, and a null context prints as empty.
  if (hasText(function))
    std::snprintf(contextText, sizeof contextText, "%s %s", context ? context : "", function);
  else
    std::snprintf(contextText, sizeof contextText, "%s", context ? context : "");
  return contextText;
}

}  // namespace engine
