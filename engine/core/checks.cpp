// Argument checks and the rate-limited parameter reports.
#include "engine/core/checks.h"

#include <cmath>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {

int errorBudget = 2;


int isPlainNumber(uintptr_t w) {
  // This test must come before the read below, since a small w is a number and not an address. So
  // 14 returns 1 at once, while a pointer to 12000.0 returns 0.
  if (w < 99999) return 1;
  const double x = *reinterpret_cast<const double*>(w);
  if (x == 0.0) return 1;
  if (std::isnan(x) || std::fabs(x) <= 0.000001) return 0;
  return std::fabs(x) < 9999 ? 1 : 0;
}

double reportInvalidParameter(const char* function) {
  // Tested before the budget, so calls at low verbosity use none of it. Each path returns 0.0,
  // which a caller can pass on as its own result.
  if ((g->OptionFlags & kOptVerbosity) < 2) return 0.0;
  if (errorBudget < 1) return 0.0;
  --errorBudget;
  printMessage(kPrintWindow | kPrintLog | kPrintClass3, "\nError 011: %s %s",
               function ? function : "Function", "invalid parameters");
  return 0.0;
}

void reportNotAvailable(const char* name) {
  printMessage(kPrintWindow | kPrintLog | kPrintClass1, "\nError 063: %s not available", name);
}

}  // namespace engine
