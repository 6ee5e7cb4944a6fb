// Test support for the user interface: a window layer that records what the
// main window shows, and a fixture that runs each test in a fresh temporary
// program folder with its own settings store.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window_layer.h"

namespace ui_test {

class RecordingLayer : public platform::WindowLayer {
 public:
  void appendMessageLine(const std::string& text) override { lines.push_back(text); }
  void extendMessageLine(const std::string& text) override {
    if (lines.empty()) lines.emplace_back();
    lines.back() += text;
  }
  int messageLineCount() const override { return static_cast<int>(lines.size()); }
  std::string messageLine(int i) const override { return lines.at(static_cast<size_t>(i)); }
  void deleteMessageLine(int i) override { lines.erase(lines.begin() + i); }
  void setStatusText(const std::string& text) override { status = text; }
  void setTitle(const std::string& text) override { title = text; }
  int ask(const std::string& question, int defaultAnswer) override {
    questions.push_back(question);
    return defaultAnswer;
  }
  bool pumpMessages() override {
    ++pumps;
    return open;
  }
  void runEnded() override { ++runsEnded; }
  bool copyText(const std::string& text) override {
    copied.push_back(text);
    return clipboard;
  }
  bool isConsole() const override { return console; }
  std::string chooseFile(const std::string& folder, const std::string& filter) override {
    fileDialogs.push_back(folder + " " + filter);
    return chosenFile;
  }

  std::vector<std::string> lines, questions, copied;
  std::vector<std::string> fileDialogs;  // folder and filter of each file dialog
  std::string chosenFile;                // what the file dialogs answer
  bool clipboard = true;
  std::string status, title;
  int pumps = 0;
  int runsEnded = 0;
  bool open = true;
  bool console = true;
};

// Each test runs in an empty folder that stands for the program folder; the
// settings store lies in a folder of its own.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tavro_ui_test_XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "prog");
    std::filesystem::create_directories(root_ / "config");
    std::filesystem::current_path(root_ / "prog");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }
  std::string folder() const { return (root_ / "prog").string() + "/"; }
  std::string storeFile() const { return (root_ / "config" / "tavro" / "settings").string(); }
  static void writeFile(const std::string& name, const std::string& text) {
    std::filesystem::path p(name);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path oldCwd_, root_;
};

}  // namespace ui_test
