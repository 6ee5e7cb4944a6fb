// PLACEHOLDER, replaced by the message printer: formats each message, writes it
// to standard output and records it for tests. It routes nothing else (no
// message list, log file, alert box, diagnostics, repeat suppression or stop).
#include <cstdarg>
#include <cstdio>

#include "engine/messages/message_printer.h"

namespace engine {

namespace {

bool recording = false;
std::vector<PrintedMessage> records;

void emit(int printMode, const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  if (recording) records.push_back({printMode, text});
}

}  // namespace

void printMessage(int printMode, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emit(printMode, text);
}

int reportSystemError(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emit(-1, text);
  return 0;
}

void recordMessages(bool on) { recording = on; }
const std::vector<PrintedMessage>& recordedMessages() { return records; }
void clearRecordedMessages() { records.clear(); }

}  // namespace engine
