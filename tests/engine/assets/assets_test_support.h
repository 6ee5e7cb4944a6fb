// Test support for the asset, history and file code: each test runs in an
// empty program folder (with History, Log and Data) and a private lock folder,
// with a fresh global state, an empty asset map, recorded messages and a
// services double that records what the engine asks of the main window.
// History files are written by the fixture tool from readable text.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "platform/process.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/service_doubles.h"

namespace assets_test {

// Records the main-window calls; its answers are set by the tests.
class RecordingServices : public service_doubles::RecordingAssetServices {
 public:
  std::string defaultAssetList() const override { return defaultList; }
  std::string accountPriceSource() const override { return priceSource; }
  std::string historyFolder() const override { return folder; }
  bool commaSetting() const override { return comma; }
  void assetBoxReset() override { box.clear(); }
  void assetBoxAdd(const std::string& name) override { box.push_back(name); }
  bool assetBoxHas(const std::string& name) const override {
    for (const auto& n : box)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    return false;
  }
  bool assetBoxSelect(const std::string& name) override {
    if (!assetBoxHas(name)) return false;
    boxSelection = name;
    return true;
  }
  std::string assetBoxFirst() const override { return box.empty() ? "" : box.front(); }
  void setSelectedAsset(const std::string& name) override { selectedAsset = name; }
  std::string selectFile(const std::string& f, const std::string& filter) override {
    dialogs.push_back(f + "|" + filter);
    return chosenFile;
  }
  int historySourceCode(const char* text) override { return std::string(text) == "WEB" ? 1 : 0; }

  // The broker's asset call: records the symbol; answers from `broker` when
  // brokerAnswers is set. The fixture installs it as the broker host.
  class AssetBroker : public engine_test::RecordingBroker {
   public:
    explicit AssetBroker(RecordingServices& services) : s_(services) {}
    int asset(engine::AssetRecord*, const char* symbol, double* price, double* spread, double*,
              double* pip, double* pipCost, double* lotAmount, double* marginCost, double* rollLong,
              double* rollShort) override {
      s_.brokerCalls.push_back(symbol ? symbol : "");
      if (!s_.brokerAnswers) return 0;
      const engine::AssetRecord& b = s_.broker;
      if (price) *price = b.Price;
      if (spread) *spread = b.Spread;
      if (pip) *pip = b.PIP;
      if (pipCost) *pipCost = b.PIPCost;
      if (lotAmount) *lotAmount = b.LotAmount;
      if (marginCost) *marginCost = b.MarginCost;
      if (rollLong) *rollLong = b.RollLong;
      if (rollShort) *rollShort = b.RollShort;
      return 1;
    }

   private:
    RecordingServices& s_;
  };
  AssetBroker brokerHost{*this};

  std::string defaultList = "AssetsFix";
  std::string priceSource;
  std::string folder = "History";
  bool comma = false;
  std::vector<std::string> box;
  std::string boxSelection, selectedAsset, chosenFile;
  std::vector<std::string> dialogs, brokerCalls;
  bool brokerAnswers = false;
  engine::AssetRecord broker{};
};

// The formatters of analysis as plain texts: prices with 5 decimals below 10,
// else 4; the asset selection goes to the recording services' box.
class PlainAnalysis : public service_doubles::RecordingAnalysis {
 public:
  explicit PlainAnalysis(RecordingServices* box) : box_(box) {}
  char* nextTempString() override {
    index_ = (index_ + 1) % 10;
    return ring_[index_];
  }
  const char* formatPrice(double value, int mode) override {
    char* out = nextTempString();
    std::snprintf(out, 512, "%.*f", std::fabs(value) < 10 ? (mode == 1 ? 6 : 5) : 4, value);
    return out;
  }
  const char* barDateText(int bar) override {
    char* out = nextTempString();
    std::snprintf(out, 512, "bar%i", bar);
    return out;
  }
  engine::AssetRecord* syncAssetSelector() override {
    engine::AssetRecord* a = engine::g->CurrentAsset;
    if (a && a->Name[0]) box_->assetBoxSelect(a->Name);
    return a;
  }

 private:
  RecordingServices* box_;
  char ring_[10][512];
  int index_ = 0;
};

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tavro_assets_test_XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* dir : {"prog/History", "prog/Log", "prog/Data", "locks"})
      std::filesystem::create_directories(root_ / dir);
    std::filesystem::current_path(root_ / "prog");
    setenv("XDG_RUNTIME_DIR", (root_ / "locks").c_str(), 1);
    engine::initGlobalState(0);
    engine::clearAssetMap();
    engine::setAssetServices(&services);
    engine::setBrokerHost(&services.brokerHost);
    engine::setAnalysisServices(&analysis);
    engine::recordMessages(true);
    engine::clearRecordedMessages();
  }
  void TearDown() override {
    engine::setAssetServices(nullptr);
    engine::setBrokerHost(nullptr);
    engine::setAnalysisServices(nullptr);
    engine::recordMessages(false);
    engine::clearAssetMap();
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  // EUR/USD with its defaults, made the current asset.
  static engine::AssetRecord* currentEurUsd() {
    engine::AssetRecord* a = engine::findAsset("EUR/USD");
    engine::setupAssetRecord(a, "EUR/USD");
    engine::g->CurrentAsset = a;
    return a;
  }

  // Writes a text file relative to the program folder.
  static void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the fixture tool on a description; the output's extension gives the kind.
  void writeHistory(const std::string& path, const std::string& description) {
    std::string in = (root_ / "fixture.txt").string();
    writeText(in, description);
    int status = -1;
    int pid = platform::startProcess({HISTORY_FIXTURE, in, path});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(platform::waitProcess(pid, 300000, &status));
    ASSERT_EQ(status, 0) << "fixture tool failed on:\n" << description;
  }
  // All recorded message texts, joined.
  static std::string messages() {
    std::string all;
    for (const auto& m : engine::recordedMessages()) all += m.text;
    return all;
  }
  static int modeOf(const std::string& fragment) {
    for (const auto& m : engine::recordedMessages())
      if (m.text.find(fragment) != std::string::npos) return m.printMode;
    return -1;
  }

  RecordingServices services;
  PlainAnalysis analysis{&services};
  std::filesystem::path root_;

 private:
  std::filesystem::path oldCwd_;
};

// Two builds' bar arrays (any struct with times and the seven price vectors)
// the same to the bit.
template <typename T>
bool sameBits(const std::vector<T>& x, const std::vector<T>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}
template <typename Bars>
void expectSameBarArrays(const Bars& x, const Bars& y) {
  EXPECT_TRUE(sameBits(x.times, y.times)) << "bar times";
  EXPECT_TRUE(sameBits(x.open, y.open)) << "open";
  EXPECT_TRUE(sameBits(x.high, y.high)) << "high";
  EXPECT_TRUE(sameBits(x.low, y.low)) << "low";
  EXPECT_TRUE(sameBits(x.close, y.close)) << "close";
  EXPECT_TRUE(sameBits(x.mean, y.mean)) << "mean";
  EXPECT_TRUE(sameBits(x.value, y.value)) << "value";
  EXPECT_TRUE(sameBits(x.volume, y.volume)) << "volume";
}

}  // namespace assets_test
