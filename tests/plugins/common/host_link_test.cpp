// The code the plug-ins share: BrokerOpen and BrokerHTTP keep the host's
// functions, the wait for a request asks the host and reports progress until
// the request ends or the plug-in's limit says stop, and OLE dates against
// known calendar dates.
#include "plugins/common/host_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/common/ole_dates.h"

namespace {

using namespace plugin_common;

// The host's side of a request: its states in turn, then the last one for good.
std::vector<int> states;
size_t asked = 0;
std::vector<int> progress;

int status(int id) {
  (void)id;
  const int s = states[asked < states.size() ? asked : states.size() - 1];
  ++asked;
  return s;
}
int onProgress(int value) { return progress.push_back(value), 1; }
int onMessage(const char*) { return 1; }
int send(const char*, const char*, const char*) { return 7; }
int result(int, char*, int) { return 0; }
int freeRequest(int) { return 1; }

TEST(HostLink, OpenAndHttpKeepTheHostsFunctions) {
  HostLink host;
  char name[broker::kPluginNameSize] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  EXPECT_EQ(openPlugin(host, "Mirel V20", name, onMessage, onProgress), broker::kPluginVersion);
  EXPECT_STREQ(name, "Mirel V20");
  EXPECT_EQ(openPlugin(host, "Lastova V3", nullptr, onMessage, onProgress), 2) << "no name asked";
  EXPECT_EQ(host.message, &onMessage);
  EXPECT_FALSE(host.haveHttp());
  EXPECT_EQ(takeHttpFunctions(host, send, status, result, freeRequest), 1);
  EXPECT_TRUE(host.haveHttp());
}

TEST(HostLink, PollingWaitsForTheRequestOrTheLimit) {
  HostLink host;
  takeHttpFunctions(host, send, status, result, freeRequest);
  host.progress = onProgress;
  const struct {
    std::vector<int> states;
    int limit;  // polls before giving up
    int answer;
    size_t asked;
  } cases[] = {
      {{1}, 5, 1, 1},           // done at once: no wait, no progress
      {{0, 0, 2}, 5, 2, 3},     // two waits with progress, then done
      {{0, -1}, 5, -1, 2},      // failed
      {{0}, 3, 0, 4},           // never ends: given up after three waits
  };
  for (const auto& c : cases) {
    states = c.states;
    asked = 0;
    progress.clear();
    EXPECT_EQ(pollRequest(host, 7, [&](int polls) { return polls >= c.limit; }), c.answer);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(progress, std::vector<int>(c.asked - 1, 0)) << "progress 0 after each wait";
  }
}

TEST(HostLink, Texts) {
  char small[4];
  copyText(small, sizeof small, "abcdef");
  EXPECT_STREQ(small, "abc");
  copyText(small, sizeof small, nullptr);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(number("1.25"), 1.25);
  EXPECT_EQ(number(""), 0);
  EXPECT_EQ(number(nullptr), 0);
}

// 1970-01-01 is OLE day 25569; 2024-01-01 00:00 UTC (Unix 1704067200) is
// day 45292; noon adds half a day.
TEST(OleDates, KnownDates) {
  EXPECT_EQ(oleFromUnixSeconds(0), 25569.0);
  EXPECT_EQ(oleFromUnixSeconds(1704067200), 45292.0);
  EXPECT_EQ(oleFromUnixSeconds(1704067200 + 43200), 45292.5);
  EXPECT_EQ(oleFromUnixMs(1704067200000.0 + 43200000.0), 45292.5);
  EXPECT_EQ(unixSecondsFromOle(45292.0), 1704067200.0);
  EXPECT_EQ(unixSecondsFromOle(25569.0), 0.0);
}

}  // namespace
