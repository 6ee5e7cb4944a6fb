// A recording stand-in for the engine's four host callbacks of the compiler
// library. It installs itself with SetHostCallbacks, records every call, and
// answers onMessage with the answers a test queues (0 when none is queued),
// the way the engine's own callback answers 0. One instance at a time.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "compiler/back/host_callbacks.h"

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // All message texts joined, as the host's message list would show them.
  std::string joinedMessages() const;
  // The same without the quoted source lines ("\n< " + line + " >\n") of
  // error reports: the position and the message only.
  std::string messagesWithoutSourceLines() const;

  // What onUndefinedFunction hands back: a function that returns 0.
  static int standInFunction();

  // Installs the callbacks again without onUndefinedFunction, as a host
  // that resolves no names.
  void dropResolver();

  std::vector<std::string> messages;
  std::vector<std::string> undefinedNames;
  std::vector<std::string> printfTexts;
  std::vector<std::pair<std::string, std::string>> pragmas;
  std::deque<int32_t> messageAnswers;

 private:
  static int32_t TAVRO_STDCALL onMessage(const char* text);
  static void* TAVRO_STDCALL onUndefinedFunction(const char* name);
  static int32_t TAVRO_STDCALL onPrintf(const char* text);
  static int32_t TAVRO_STDCALL onPragma(const char* name, const char* value);

  static RecordingHost* s_current;
};
