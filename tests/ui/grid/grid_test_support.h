// Test doubles for the grid model: a window that records what the grid asks
// of it (repaints, notifications, editors, messages) and answers
// notifications with what the test sets; a measurer with fixed character
// cells; a reporter and an image list that record or answer from a table.
#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/grid/grid_ctrl.h"

namespace gridtest {

struct Notice {
  int code;
  int row;
  int col;
  bool operator==(const Notice&) const = default;
};

class FakeEditor : public ui::GridCellEditor {
 public:
  explicit FakeEditor(ui::GridEditorRequest r) : request(std::move(r)) {}
  void SendChar(int ch) override { chars.push_back(ch); }
  void EndEdit() override { ++ends; }
  bool IsEditControl() const override { return true; }
  void Paste() override { ++pastes; }
  ui::GridEditorRequest request;
  std::vector<int> chars;
  int ends = 0;
  int pastes = 0;
};

class RecordingWindow : public ui::GridWindow {
 public:
  void InvalidateRect(const ui::GridRect& rect, bool) override { invalidated.push_back(rect); }
  void InvalidateAll() override { ++wholeRepaints; }
  void UpdateNow() override { ++updates; }
  void ScrollBarsChanged() override { ++barChanges; }
  long Notify(int code, int row, int col) override {
    notices.push_back({code, row, col});
    const auto reply = replies.find(code);
    return reply == replies.end() ? 0 : reply->second;
  }
  void CacheHint(const ui::CCellRange& range) override { hints.push_back(range); }
  void RequestDisplayInfo(ui::GridDisplayInfo* info) override {
    info->text = "r" + std::to_string(info->row) + "c" + std::to_string(info->col);
  }
  ui::GridCellEditor* CreateCellEditor(const ui::GridEditorRequest& request) override {
    editors.push_back(std::make_unique<FakeEditor>(request));
    return editors.back().get();
  }
  void HideTitleTip() override { ++tipHides; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<ui::GridRect> invalidated;
  int wholeRepaints = 0;
  int updates = 0;
  int barChanges = 0;
  std::vector<Notice> notices;
  std::map<int, long> replies;
  std::vector<ui::CCellRange> hints;
  std::vector<std::unique_ptr<FakeEditor>> editors;
  int tipHides = 0;
  std::vector<std::string> messages;
};

// Every character is 7 pixels wide, a line 13 pixels high; a bold font
// (weight 700) makes characters 8 wide. Wrapped text is laid out word by
// word in the width asked for.
class CellMeasurer : public ui::GridTextMeasurer {
 public:
  static int CharWidth(const ui::GridLogFont* font) { return font && font->weight >= 700 ? 8 : 7; }
  ui::GridSize TextExtent(const std::string& text, const ui::GridLogFont* font) override {
    ++calls;
    return {static_cast<int>(text.size()) * CharWidth(font), 13};
  }
  ui::GridSize WrappedTextExtent(const std::string& text, const ui::GridLogFont* font,
                                 int maxWidth) override {
    wrapWidths.push_back(maxWidth);
    const int perLine = std::max(1, maxWidth / CharWidth(font));
    int lines = 0;
    int widest = 0;
    size_t start = 0;
    for (;;) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const int n = static_cast<int>(line.size());
      lines += n == 0 ? 1 : (n + perLine - 1) / perLine;
      widest = std::max(widest, std::min(n, perLine) * CharWidth(font));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return {widest, lines * 13};
  }
  int calls = 0;
  std::vector<int> wrapWidths;
};

class RecordingReporter : public ui::GridReporter {
 public:
  void InvalidParameter(const std::string& operation, const std::string& value) override {
    invalid.emplace_back(operation, value);
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::pair<std::string, std::string>> invalid;
  std::vector<std::string> messages;
};

class TableImages : public ui::GridImageList {
 public:
  bool ImageSize(int index, ui::GridSize* size) const override {
    const auto it = sizes.find(index);
    if (it == sizes.end()) return false;
    *size = it->second;
    return true;
  }
  std::map<int, ui::GridSize> sizes;
};

// Gives every row of the grid one height and every column one width.
inline void Shape(ui::CGridCtrl& grid, int rowHeight, int colWidth) {
  for (int r = 0; r < grid.GetRowCount(); ++r) grid.SetRowHeight(r, rowHeight);
  for (int c = 0; c < grid.GetColumnCount(); ++c) grid.SetColumnWidth(c, colWidth);
}

}  // namespace gridtest
