// The main-window model behind the engine's window port: one adapter that
// answers every call of engine::WindowPort from the MainWindow's fields and
// methods. attachMainWindow makes a window the program's one main window
// (`theMainWindow`) and installs its port; the window's start does that, and
// tests that stand a window up without starting it call it themselves.
// GUI thread only.
#pragma once
#include "engine/state/window_port.h"

namespace ui {

class MainWindow;

class MainWindowPort final : public engine::WindowPort {
 public:
  explicit MainWindowPort(MainWindow& window) : w_(window) {}

  bool pumpMessages(bool update) override;
  void postAppMessage(uint32_t message, uint32_t wParam, int32_t lParam) override;
  int ask(const std::string& question, int defaultAnswer) override;
  bool isConsole() const override;
  void showAlertBox(bool show, const std::string& text) override;

  void appendMessageLine(const std::string& text) override;
  void extendMessageLine(const std::string& text) override;
  int messageLineCount() const override;
  std::string messageLine(int index) const override;
  void deleteMessageLine(int index) override;
  const std::vector<std::string>& secretTexts() const override;

  std::string title() const override;
  void setCaption(const std::string& text) override;
  std::string statusText() const override;
  void setStatusText(const std::string& text) override;
  const std::string& resultText() const override;
  void setResultText(const std::string& text) override;
  void fillProgressBar(unsigned colour) override;
  void setProgressRange(int minimum, int maximum) override;
  void drawProgress(int position, unsigned colour) override;

  std::string scriptName() const override;
  std::string scriptPath() const override;
  bool scriptChanged() const override;
  void setScriptChanged(bool changed) override;
  std::string assetName() const override;
  void setAssetName(const std::string& name) override;
  std::string assetListName() const override;
  std::string unlistedAssetLine() const override;
  void assetBoxReset() override;
  void assetBoxAdd(const std::string& name) override;
  bool assetBoxHas(const std::string& name) const override;
  bool assetBoxSelect(const std::string& name) override;
  std::string assetBoxFirst() const override;
  double barPeriod() const override;
  void setBarPeriod(double minutes) override;
  double sliderValue(int number) const override;
  const double* barPeriodWord() const override;
  const double* sliderValueWords() const override;
  void setSliderValue(int number, double value) override;
  void setSliderControl(int number, int position, int minimum, int maximum, const std::string& label,
                        const std::string& tooltip) override;
  std::string sliderLabel(int number) const override;
  std::string chooseFile(const std::string& folder, const std::string& filter) override;

  std::string accountName() const override;
  std::string accountId() const override;
  std::string brokerName() const override;
  bool demo() const override;
  int accountNfa() const override;
  std::string accountPriceSource() const override;
  bool phantomTrading() const override;
  bool brokerOption() const override;
  engine::BrokerDisplay& brokerDisplay() override;
  engine::BrokerAccount loginChoice() const override;
  bool accountEntry(const std::string& name, engine::BrokerAccount* entry) const override;
  bool accountTakesNoOrders() const override;
  void brokerListReset() override;
  void brokerListAdd(const std::string& displayName, const std::string& fileName) override;
  void brokerListSelectCurrent() override;
  std::string pluginFile(const std::string& displayName) const override;

  bool diagnostics() const override;
  bool quiet() const override;
  bool stay() const override;
  bool shiftedWindow() const override;
  bool compileOnly() const override;
  void setCompileOnly(bool on) override;
  void setMinimized(bool on) override;
  int coreNumber() const override;
  int cycleNumber() const override;
  int commandRunRequest() const override;
  std::string commandText() const override;
  bool muted() const override;
  bool autoCompile() const override;
  bool decimalComma() const override;
  std::string historyFolder() const override;
  std::string webFolder() const override;
  std::string rTermPath() const override;
  std::string pythonPath() const override;
  std::string viewerPath() const override;
  std::string setting(const std::string& key) const override;

  int runMode() const override;
  const int* runModeWord() const override;
  void setRunMode(int mode) override;
  bool runActive() const override;
  void setRunActive(bool active) override;
  int runCounter() const override;
  void countRun() override;
  std::string quitText() const override;
  void setQuitText(const std::string& text) override;

  void updateButtons() override;
  void fillActionCombo() override;
  void setScriptAction(int index, const std::string& text) override;
  std::string scriptAction(int index) const override;
  void initSliders() override;
  void saveSettings() override;
  void loadAssetList(const std::string& listName, int flags) override;
  bool startTrainProcess() override;
  void openInEditor(const std::string& file1, const std::string& file2) override;
  std::string editorProgram() override;

 private:
  bool secretsCurrent() const;

  MainWindow& w_;
  // The secret texts as of the last call, in secretTexts' order; renewed
  // only when one of the window's passwords, keys or accounts differs.
  mutable std::vector<std::string> secrets_;
};

// Makes the window the main window and installs its port with the engine;
// null detaches both. A window detaches itself when it is destroyed.
void attachMainWindow(MainWindow* window);

}  // namespace ui
