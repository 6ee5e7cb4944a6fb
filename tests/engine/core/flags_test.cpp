// Flag functions: the script functions read and change the right words, and
// testFlag gives the effective mode flags outside and inside live trading.
#include "engine/core/flags.h"

#include <gtest/gtest.h>

#include "engine/state/global_state.h"

namespace engine {
namespace {

TEST(FlagsTest, ScriptFunctionsWorkOnTheirOwnWords) {
  initGlobalState(0);
  g->RunState = kRunTrain | kRunLookBack;
  g->ModeFlags = kModeLogs;
  set(static_cast<int>(kModeTicks | kModeKeepOpen));
  // Logs were on from the start and keep-open was only just set, so clearing both must leave the
  // ticks bit alone, and the whole word can be compared.
  reset(static_cast<int>(kModeLogs | kModeKeepOpen));
  EXPECT_EQ(g->ModeFlags, kModeTicks);
  EXPECT_EQ(g->RunState, kRunTrain | kRunLookBack) << "set and reset leave RunState alone";
  // The answer is the matching bits rather than 0 or 1: logs are off by now, so asking for both
  // gives just the ticks bit.
  EXPECT_EQ(mode(static_cast<int>(kModeTicks | kModeLogs)), static_cast<int>(kModeTicks));
  EXPECT_EQ(is(static_cast<int>(kRunTrain)), static_cast<int>(kRunTrain));
  EXPECT_EQ(is(static_cast<int>(kModeTicks)), 0) << "is reads RunState, not ModeFlags";
}

TEST(FlagsTest, TestFlagGivesTheEffectiveModeFlags) {
  struct Case {
    const char* name;
    uint32_t runState;
    uint32_t modeFlags;
    uint32_t mask;
    uint32_t expected;
  };
  // With no flags set, live trading still yields logs and ticks, and kRunLookBack takes the ticks
  // away again. The not-live row adds it for that reason, so its expected word holds no ticks.
  const Case cases[] = {
      {"test run: the flags as set", kRunTest, kModeLogs | kModeBuildExe, 0xFFFFFFFF,
       kModeLogs | kModeBuildExe},
      {"script loaded from a compiled file: no exe build", kRunTest | kRunNoCompileMark,
       kModeLogs | kModeBuildExe, 0xFFFFFFFF, kModeLogs},
      {"mask selects", kRunTest, kModeLogs | kModeTicks, kModeTicks, kModeTicks},
      {"live: logs on, ticks on after the lookback", kRunTrade, 0, 0xFFFFFFFF,
       kModeLogs | kModeTicks},
      {"live lookback: no ticks", kRunTrade | kRunLookBack, 0, 0xFFFFFFFF, kModeLogs},
      {"live drops the not-live bits", kRunTrade | kRunLookBack, kModeNotLive | kModeNfa,
       0xFFFFFFFF, kModeLogs | kModeNfa},
      {"live keeps the no-lock bit", kRunTrade | kRunLookBack, kModeNoLock, kModeNoLock,
       kModeNoLock},
      {"live with the compiled-file bit still drops exe", kRunTrade | kRunNoCompileMark,
       kModeBuildExe, kModeBuildExe, 0},
  };
  for (const Case& c : cases) {
    initGlobalState(0);
    g->RunState = c.runState;
    g->ModeFlags = c.modeFlags;
    // The full mask passes through int as -1 with every bit kept; casting the result back to
    // unsigned lets it be compared bit for bit.
    EXPECT_EQ(static_cast<uint32_t>(testFlag(static_cast<int>(c.mask))), c.expected) << c.name;
    EXPECT_EQ(g->ModeFlags, c.modeFlags) << c.name << ": testFlag changes nothing";
  }
}

}  // namespace
}  // namespace engine
