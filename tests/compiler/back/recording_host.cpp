// The recording stand-in for the host callbacks; see recording_host.h.
#include "recording_host.h"

// The callbacks are plain static functions without a context argument, so they reach the live
// instance through this pointer.
RecordingHost* RecordingHost::s_current = nullptr;

RecordingHost::RecordingHost() {
  s_current = this;
  SetHostCallbacks(&onMessage, &onUndefinedFunction, &onPrintf, &onPragma);
}

// Removes the callbacks before clearing s_current, because they dereference it without a null
// check.
RecordingHost::~RecordingHost() {
  SetHostCallbacks(nullptr, nullptr, nullptr, nullptr);
  s_current = nullptr;
}

std::string RecordingHost::joinedMessages() const {
  std::string all;
  for (const std::string& m : messages) all += m;
  return all;
}

std::string RecordingHost::messagesWithoutSourceLines() const {
  std::string all;
  for (const std::string& m : messages) {
    // A quote needs both markers. The minimum of 6 characters keeps the 3-character prefix and
    // suffix from overlapping.
    const bool quote = m.size() >= 6 && m.compare(0, 3, "\n< ") == 0 && m.compare(m.size() - 3, 3, " >\n") == 0;
    if (!quote) all += m;
  }
  return all;
}

int RecordingHost::standInFunction() { return 0; }

// s_current stays set, so the other three callbacks go on recording into the same lists.
void RecordingHost::dropResolver() { SetHostCallbacks(&onMessage, nullptr, &onPrintf, &onPragma); }

int32_t TAVRO_STDCALL RecordingHost::onMessage(const char* text) {
  // A null text is recorded as an empty string, since std::string cannot be built from a null
  // pointer.
  s_current->messages.emplace_back(text ? text : "");
  if (s_current->messageAnswers.empty()) return 0;
  int32_t answer = s_current->messageAnswers.front();
  s_current->messageAnswers.pop_front();
  return answer;
}

void* TAVRO_STDCALL RecordingHost::onUndefinedFunction(const char* name) {
  s_current->undefinedNames.emplace_back(name ? name : "");
  // Whatever the name, the caller gets a callable address.
  return reinterpret_cast<void*>(&standInFunction);
}

int32_t TAVRO_STDCALL RecordingHost::onPrintf(const char* text) {
  s_current->printfTexts.emplace_back(text ? text : "");
  return 0;
}

int32_t TAVRO_STDCALL RecordingHost::onPragma(const char* name, const char* value) {
  s_current->pragmas.emplace_back(name ? name : "", value ? value : "");
  return 0;
}
