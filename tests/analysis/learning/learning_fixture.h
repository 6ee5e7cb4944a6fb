// Shared set-up of the learning tests: a reset GlobalState with an empty
// component and asset map, the advise state forgotten, the signal copies and
// sample arrays freed, messages recorded, a working folder with `Data`, and
// learning links whose answers the test sets and whose calls it records.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/linkage/call_layout.h"
#include "analysis/learning/advise.h"
#include "analysis/learning/learning_links.h"
#include "analysis/learning/signal_buffers.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"

namespace analysis {

using engine::g;

// The layout word of a call's argument type codes (first argument first), as
// compiled code records it.
inline uint32_t layout(std::initializer_list<int> types) { return linkage_test::callLayout(types); }

class TestLearningLinks : public LearningLinks {
 public:
  bool running = true;
  bool barOpen = true;
  // The argument layout of the next variable-argument call, taken once.
  int arguments = -1;
  uint32_t signature = 0;
  bool neural = false;
  std::vector<double> neuralResults;  // answers in call order; 0 when used up
  struct NeuralCall {
    int mode, model, count;
    std::string text;  // the data as text (training), or "" for other modes
    double firstSignal;
  };
  std::vector<NeuralCall> neuralCalls;
  std::map<std::string, void*> rules;  // rule name -> function
  std::vector<std::string> ruleLookups;
  std::vector<double> parameters;

  bool runActive() override { return running; }
  bool signalBar() override { return barOpen; }
  bool callSignature(int* count, uint32_t* layout) override {
    if (arguments < 0) return false;
    *count = arguments;
    *layout = signature;
    arguments = -1;
    return true;
  }
  bool hasNeural() override { return neural; }
  double callNeural(int mode, int model, int count, void* data) override {
    NeuralCall call{mode, model, count, "", 0};
    if (mode == engine::kNeuralTrain && data) call.text = static_cast<const char*>(data);
    if (mode == engine::kNeuralPredict && data) call.firstSignal = static_cast<double*>(data)[0];
    neuralCalls.push_back(call);
    if (neuralCalls.size() > neuralResults.size()) return 0;
    return neuralResults[neuralCalls.size() - 1];
  }
  void* findRule(const char* name) override {
    ruleLookups.push_back(name);
    auto it = rules.find(name);
    return it == rules.end() ? nullptr : it->second;
  }
  int parameterValues(const double** values) override {
    *values = parameters.empty() ? nullptr : parameters.data();
    return static_cast<int>(parameters.size());
  }
};

class LearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tavro-learning-XXXXXX";
    work_ = mkdtemp(pattern);
    std::filesystem::create_directories(work_ / "Data");
    std::filesystem::current_path(work_);
    engine::initGlobalState(0);
    engine::clearTradeLists(3);
    engine::clearAssetMap();
    resetAdviseSignals();
    freeSignalBuffers();
    setLearningLinks(&links);
    engine::recordMessages(true);
    engine::clearRecordedMessages();
    g->ScriptName = "Learn";
  }
  void TearDown() override {
    freeSignalBuffers();
    engine::clearTradeLists(3);
    engine::clearAssetMap();
    setLearningLinks(nullptr);
    engine::recordMessages(false);
    engine::clearRecordedMessages();
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(work_);
  }

  // The current component (asset, algorithm) with its long and short records.
  static void component(const char* asset, const char* algo) {
    engine::AssetRecord* a = engine::findAsset(asset);
    if (a->PIP == 0) engine::setupAssetRecord(a, asset);
    g->CurrentAsset = a;
    engine::setAlgoName(algo);
    engine::bindComponentStatus(asset);
  }

  // A rule-training run: Train, the rules phase, the rules flag.
  static void ruleTraining() {
    g->RunState |= engine::kRunTrain;
    g->TrainPhase = engine::kPhaseRules;
    g->ModeFlags |= engine::kModeTrainRules;
  }

  // Everything printed since the last call, concatenated.
  static std::string printed() {
    std::string all;
    for (const engine::PrintedMessage& m : engine::recordedMessages()) all += m.text;
    engine::clearRecordedMessages();
    return all;
  }

  static std::string sampleText(const engine::ComponentStatus* s) {
    return s->SampleText ? std::string(s->SampleText, size_t(s->SampleLength)) : "";
  }

  TestLearningLinks links;
  std::filesystem::path work_;

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace analysis
