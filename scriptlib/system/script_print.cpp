// The script function `print` and its channels.
#include "scriptlib/system/script_print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/messages/message_printer.h"
#include "engine/messages/script_texts.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_operations.h"
#include "scriptlib/system/control_panel.h"
#include "scriptlib/system/system_functions.h"

namespace scriptlib {
namespace {

using engine::g;

constexpr int kTextSize = 1024;
constexpr int kHighestChannel = 1024;

// Whether the channel prints in this run at all.
bool channelOpen(int channel) {
  switch (channel) {
    case kToDiagnostics: return engine::diagnosticsMode();
    // The report takes text only once the end-of-bars bit is set; earlier prints to it are dropped
    // with result 0.
    case kToReport: return (g->RunState & engine::kRunEndOfBars) != 0;
    case kToPage:
      // One of the three conditions is enough: a trade run, single-step mode or the last bar.
      return engine::isTradeRun() || (g->ModeFlags & engine::kModeSingleStep) ||
             (g->StatusFlags & engine::kStatusLastBar);
    default: return true;
  }
}

std::string csvName() { return std::string(engine::logFileName(0, 0)) + ".csv"; }

// The run's CSV file: the first print of a run starts it (a header replaces
// it, a line deletes the old file first); later headers are dropped.
int printCsv(int channel, const char* text) {
  const std::string name = csvName();
  // The flag is read before it is set, so just the first CSV print of a run sees it clear and
  // starts the file anew.
  const bool started = (g->DataFlags & engine::kDataFileStarted) != 0;
  g->DataFlags |= engine::kDataFileStarted;
  if (channel == kToCsvHeader) {
    // A header replaces the whole file, so a late one would wipe the lines already appended.
    if (started) return 1;
    return static_cast<int>(engine::file_write(name.c_str(), text, 0));
  }
  if (!started) engine::file_delete(("#" + name).c_str());
  return static_cast<int>(engine::file_append(name.c_str(), text));
}

}  // namespace

int print(int channel, const char* format, ...) {
  if (g->CoreNumber > 1) return 1;
  if (channel > kHighestChannel) return 0;
  // The training flag is split off before the channel is looked up: 33 becomes channel 1 and also
  // prints in Train runs.
  const bool alsoTraining = (channel & kPrintAlsoTraining) != 0;
  channel &= ~kPrintAlsoTraining;
  // Both conditions are tested before the text is formatted, so a closed channel costs no
  // formatting.
  if (!channelOpen(channel)) return 0;
  if (!alsoTraining && engine::isTrainRun()) return 0;

  char text[kTextSize];
  text[0] = '\0';
  if (format) {
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 1023 characters plus the closing zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  switch (channel) {
    // The finished text is passed as a "%s" argument, so a percent sign in it is not read as a
    // format again.
    case kToWindow: engine::printMessage(engine::kPrintWindowLog, "%s", text); return 1;
    case kToTrades: engine::printMessage(engine::kPrintTradeLine, "%s", text); return 1;
    case kToDiagnostics: engine::writeDiagnostics("%s", text); return 1;
    case kToReport: engine::appendReportText(text); return 1;
    case kToPage: engine::appendPageText(text); return 1;
    case kToLog: engine::printMessage(engine::kPrintLog, "%s", text); return 1;
    case kToCsv:
    case kToCsvHeader: return printCsv(channel, text);
    case kToAlert: engine::printMessage(engine::kPrintWindowLog | engine::kPrintAlert, "%s", text); return 1;
    case kToTitle: setWindowTitle("%s", text); return 1;
    case kToInfo:
      // The format is tested, not the text: a null format clears the status text, while an empty
      // one sets an empty text.
      if (format)
        setStatusText("%s", text);
      else
        setStatusText(nullptr);
      return 1;
    case kToPanel: setPanelTitle(text); return 1;
    default: return 0;
  }
}

}  // namespace scriptlib
