// The script's report and status page texts.
#include "engine/messages/script_texts.h"

#include <cstring>

#include "engine/state/global_state.h"

namespace engine {
namespace {

// Gathers script output in two static buffers that start zeroed, hence as empty strings; readers
// get pointers to the live buffers, so later appends and clears show through.
char reportText[kScriptTextSize];
char pageText[kScriptTextSize];

void append(char* buffer, const char* text) {
  if (!text) return;
  const size_t used = std::strlen(buffer);
  // One byte stays for strncat's terminator: with 16383 characters used, room is 0 and nothing is
  // added.
  const size_t room = kScriptTextSize - 1 - used;
  std::strncat(buffer + used, text, room);
}

}  // namespace

void appendReportText(const char* text) {
  if (g->DataFlags & kDataInEvaluate) {
    // Cleared so that further prints append; a null text still empties the old report.
    g->DataFlags &= ~kDataInEvaluate;
    reportText[0] = '\0';
  }
  append(reportText, text);
}

void appendPageText(const char* text) { append(pageText, text); }

const char* scriptReportText() { return reportText; }
const char* scriptPageText() { return pageText; }

void clearScriptTexts() {
  reportText[0] = '\0';
  pageText[0] = '\0';
}

}  // namespace engine
