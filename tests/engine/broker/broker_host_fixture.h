// The broker host as the program wires it, for tests that drive plug-ins
// through it: the plug-in host over the plug-ins of one folder, with the
// script library's HTTP functions, which the program's start hands the host
// when it attaches the script library. BrokerHostTest is the frame of such
// tests with a program folder of their own: the recording window, a fresh
// global state and the message printer recording what it prints, all of it
// back as before after each test. The test installs the host
// (installProgramBrokerHost) once its folder is ready and uninstalls it in
// its TearDown before this one's.
#pragma once

#include <string>
#include <vector>

#include "engine/broker/plugin_host.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "scriptlib/net/http_requests.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace engine_test {

inline void installProgramBrokerHost(const std::string& pluginFolder) {
  engine::setPluginFolder(pluginFolder);
  engine::setBrokerHttpFunctions(scriptlib::http_send, scriptlib::http_status, scriptlib::http_result,
                                 scriptlib::http_free);
  engine::installPluginBrokerHost();
}

inline void uninstallProgramBrokerHost() {
  engine::uninstallPluginBrokerHost();
  engine::setPluginFolder("");
}

class BrokerHostTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    window.install();
    engine::initGlobalState(0);
    engine::g->OptionFlags = 1;
    engine::resetMessagePrinter();
    engine::recordMessages(true);
    engine::clearRecordedMessages();
  }
  void TearDown() override {
    engine::recordMessages(false);
    engine::clearRecordedMessages();
    engine::resetMessagePrinter();
    engine::initGlobalState(0);
    TempFolderTest::TearDown();
  }

  // The texts printed since the last clearRecordedMessages, one by one and
  // joined.
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const engine::PrintedMessage& m : engine::recordedMessages()) out.push_back(m.text);
    return out;
  }
  static std::string allTexts() {
    std::string all;
    for (const std::string& t : texts()) all += t;
    return all;
  }
  // A text printed exactly so (in print mode `mode`, any when negative).
  static bool printed(const std::string& text, int mode = -1) {
    for (const engine::PrintedMessage& m : engine::recordedMessages())
      if (m.text == text && (mode < 0 || m.printMode == mode)) return true;
    return false;
  }
  // A text printed that holds `part`.
  static bool shown(const std::string& part) {
    for (const engine::PrintedMessage& m : engine::recordedMessages())
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  RecordingWindow window;
};

}  // namespace engine_test
