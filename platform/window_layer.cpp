// The console stand-in of the window layer: the message list goes to standard
// output, a line at a time, and is kept in memory like the window's list.
// Status text and title are kept but not printed (they change on every bar).
// On a terminal a run's progress line stands below the messages, rewritten in
// place, and gives way to the next message line.
#include "platform/window_layer.h"

#include <unistd.h>

#include <cstdio>
#include <deque>

namespace platform {

namespace {

constexpr size_t kMaxLines = 10000;

// The one console: whether its last message line still waits for its line
// break, and whether the progress line stands below it.
bool lineOpen = false;
bool progressShown = false;

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void clearProgress() {
  if (!progressShown) return;
  print("\r\033[K");
  progressShown = false;
}

class ConsoleWindow : public WindowLayer {
 public:
  ~ConsoleWindow() override {
    clearProgress();
    endOpenLine();
  }

  // The text is printed at once; its line break follows when the next line starts.
  void appendMessageLine(const std::string& text) override {
    endOpenLine();
    lines_.push_back(text);
    if (lines_.size() > kMaxLines) lines_.pop_front();
    clearProgress();
    print(text);
    lineOpen = true;
  }

  void extendMessageLine(const std::string& text) override {
    if (lines_.empty()) {
      appendMessageLine(text);
      return;
    }
    lines_.back() += text;
    // Behind a progress line the rest of the line is printed where that stood.
    clearProgress();
    print(text);
    lineOpen = true;
  }

  int messageLineCount() const override { return static_cast<int>(lines_.size()); }

  std::string messageLine(int index) const override {
    if (index < 0 || index >= messageLineCount()) return std::string();
    return lines_[static_cast<size_t>(index)];
  }

  void deleteMessageLine(int index) override {
    if (index < 0 || index >= messageLineCount()) return;
    lines_.erase(lines_.begin() + index);
  }

  void setStatusText(const std::string& text) override { status_ = text; }
  void setTitle(const std::string& text) override { title_ = text; }

  int ask(const std::string& question, int defaultAnswer) override {
    clearProgress();
    endOpenLine();
    std::string line = question + (defaultAnswer ? " -> yes" : " -> no") + "\n";
    print(line);
    return defaultAnswer ? 1 : 0;
  }

  bool pumpMessages() override {
    std::fflush(stdout);
    return true;
  }
  void runEnded() override {}

  bool copyText(const std::string&) override { return false; }

  bool isConsole() const override { return true; }

 private:
  static void endOpenLine() {
    if (!lineOpen) return;
    print("\n");
    lineOpen = false;
  }

  std::deque<std::string> lines_;
  std::string status_;
  std::string title_;
};

}  // namespace

std::unique_ptr<WindowLayer> makeConsoleWindow() { return std::make_unique<ConsoleWindow>(); }

void showConsoleProgress(const std::string& text) {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  if (!terminal) return;
  if (lineOpen) {
    print("\n");
    lineOpen = false;
  }
  print("\r" + text + "\033[K");
  progressShown = true;
}

}  // namespace platform
