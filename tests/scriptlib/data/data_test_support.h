// Test support for the data set tests: each test runs in an empty program
// folder (History, Log, Data) with a private lock folder, an empty data set
// table, a fresh global state at verbosity 2 and recorded messages. The
// fixtures that make_fixtures.py wrote are copied into History on request.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/checks.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/data/datasets.h"

namespace data_test {

// OLE dates of the fixture days (days since 1899-12-30).
inline constexpr double kJan2 = 43832;  // 2020-01-02
inline constexpr double kJan3 = 43833;
inline constexpr double kJan6 = 43836;

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tavro_data_test_XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* dir : {"prog/History", "prog/Log", "prog/Data", "locks"})
      std::filesystem::create_directories(root_ / dir);
    std::filesystem::current_path(root_ / "prog");
    setenv("XDG_RUNTIME_DIR", (root_ / "locks").c_str(), 1);
    engine::initGlobalState(0);
    engine::g->OptionFlags = 2;
    engine::errorBudget = 1000;
    scriptlib::freeDatasets();
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }
  void TearDown() override {
    engine::recordMessages(false);
    scriptlib::freeDatasets();
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  // Copies a fixture of make_fixtures.py into History.
  static void useFixture(const std::string& name) {
    std::filesystem::copy_file(std::string(TAVRO_TEST_SRC_DIR) + "/fixtures/" + name,
                               "History/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  static std::string fixture(const std::string& name) {
    return readText(std::string(TAVRO_TEST_SRC_DIR) + "/fixtures/" + name);
  }
  static void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The texts shown (diagnostics-only texts left out).
  static std::string messages() {
    std::string all;
    for (const auto& m : engine::recordedMessages())
      if (!(m.printMode & engine::kPrintDiagOnly)) all += m.text;
    return all;
  }
  // One field of every row of a set (dataVar).
  static std::vector<double> column(int handle, int field) {
    std::vector<double> values;
    const scriptlib::DatasetDescriptor* set = scriptlib::datasetEntry(handle);
    for (int r = 0; set && r < set->rows; ++r) values.push_back(scriptlib::dataVar(handle, r, field));
    return values;
  }

  std::filesystem::path root_;

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace data_test
