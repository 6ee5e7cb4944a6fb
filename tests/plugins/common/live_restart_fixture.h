// The live restart of a broker plug-in, written once for every plug-in: a
// Trade run enters a long trade on its first live bar of a minute (LifeTime
// 2 bars) and ends, by its own quit or killed by the test; a second run
// resumes the trade from the status file and must end it two minutes after
// its entry, as it would have without the restart: not at its start, nor a
// bar later. A fixture of a plug-in's live tests derives from
// LiveRestartTest with its row of kLivePlugins, starts its peer (a fake
// server or the terminal stand-in) and checks at the peer that the restart
// sent no second order. Its program folder is a PluginFolder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/plugins/common/live_script.h"
#include "tests/plugins/common/plugin_folder.h"

namespace plugin_test {

// What a plug-in's live restart differs in: a row of kLivePlugins.
struct LivePlugin {
  const char* script;      // the script's name
  const char* options;     // after "-trade <script>": the account row
  int lots;                // the lots entered
  const char* statusFile;  // the trade status file, in the program folder
  bool killed;             // the first run is killed (true) or quits (false)
};

inline constexpr LivePlugin kMirelLive{"MirelLive", "", 1000, "Data/MirelLive_EURUSD_d.trd", true};
inline constexpr LivePlugin kLastovaLive{"LastovaLive", " -c Crypto", 3, "Data/LastovaLive_BTCUSDT.trd", false};
inline constexpr LivePlugin kTerminalLive{"TerminalResume", "", 2, "Data/TerminalResume_EURUSD_d.trd", false};

// One restart: the first run ends within the entry's bar or `barsLater`
// bars after it; the second, held lateMs in its lookback (a slow start on a
// loaded machine), has its first live bar come late and stand for two.
// splitWhileDown: the peer closes half of the trade while the program is
// down (a peer that can), so that LifeTime ends the other half.
struct Restart {
  int barsLater = 0;
  int lateMs = 0;
  bool splitWhileDown = false;
};

// The script of the two runs. The first enters on its first live bar and,
// unless it is killed, quits at the live bar barsLater after it; the second
// ends when no long trade is open (or after 5 bars).
inline std::string lifeTimeScript(const LivePlugin& plugin, bool restarted, const Restart& restart) {
  const std::string late =
      restarted && restart.lateMs > 0 ? "  if(Looked == 2) wait(" + std::to_string(restart.lateMs) + ");\n" : "";
  std::string ending;
  if (restarted)
    ending = "  if(OpenLongCount == 0 || Bars > 5) quit(\"!restarted run ends\");\n";
  else if (!plugin.killed)
    ending = "  if(Bars == " + std::to_string(1 + restart.barsLater) + ") quit(\"!entered\");\n";
  return liveScript({.globals = "int Bars = 0, Looked = 0;\n",
                     .settings = "  StatusSaveMode = 1;\n"
                                 "  LifeTime = 2;\n"
                                 "  Looked = Looked + 1;\n" +
                                 late,
                     .body = "  Bars = Bars + 1;\n" +
                             (restarted ? std::string() : "  if(Bars == 1) enterLong(" + std::to_string(plugin.lots) + ");\n") +
                             ending,
                     .barPeriod = "1"});
}

class LiveRestartTest : public ::testing::Test, public PluginFolder {
 protected:
  LiveRestartTest(const std::string& prefix, const LivePlugin& plugin) : PluginFolder(prefix), plugin_(plugin) {}

  // Starts the plug-in's peer for the restart.
  virtual void startPeer(const Restart& restart) = 0;
  // A first run that the test kills barsLater bars after the entry; its
  // output. Only a row whose first run is killed has one.
  virtual std::string runKilled(int) {
    ADD_FAILURE() << plugin_.script << ": its first run quits";
    return "";
  }
  // Checks at the peer that the restart sent no order and that the trade
  // was closed there.
  virtual void expectClosedOnce(const Restart& restart) = 0;

  void restartAndExpire(const Restart& restart) {
    startPeer(restart);
    if (HasFatalFailure()) return;
    writeScript(plugin_.script, lifeTimeScript(plugin_, false, restart));
    std::string first;
    if (plugin_.killed) {
      first = runKilled(restart.barsLater);
      if (HasFailure()) return;
    } else {
      ASSERT_EQ(runTavro(trade(), "timeout 200"), 0) << output_;
      first = output_;
    }
    const int entered = clockSecondsOfLine(first, "] Long " + std::to_string(plugin_.lots) + "@");
    ASSERT_GE(entered, 0) << first;
    ASSERT_EQ(count(first, "] Expired"), 0u) << first;
    ASSERT_TRUE(exists(plugin_.statusFile)) << first;

    writeScript(plugin_.script, lifeTimeScript(plugin_, true, restart));
    EXPECT_EQ(runTavro(trade(), "timeout 500"), 0) << output_;
    // A trade split while the program was down resumes with its rest.
    const int expiredLots = restart.splitWhileDown ? plugin_.lots / 2 : plugin_.lots;
    EXPECT_EQ(count(output_, " - resumed (" + std::to_string(expiredLots) + " lots)"), 1u) << output_;
    const int expired = clockSecondsOfLine(output_, "] Expired " + std::to_string(expiredLots) + "@");
    ASSERT_GE(expired, 0) << output_;
    const int lived = (expired - entered + 86400) % 86400;
    EXPECT_GE(lived, 120 - 30) << first << output_;
    EXPECT_LE(lived, 120 + 30) << first << output_;
    expectClosedOnce(restart);
  }

  std::string trade() const { return std::string("-trade ") + plugin_.script + plugin_.options; }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  const LivePlugin& plugin_;
};

}  // namespace plugin_test
