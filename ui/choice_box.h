// The state of one selector of the main window (script, asset, broker, account
// and Action boxes): its entries, whether it keeps them sorted, and the selected
// entry. The window layer shows it; the engine and the main window change it only
// through these calls. Holds no window and calls no window system.
#pragma once
#include <string>
#include <vector>

namespace ui {

// True when text begins with prefix, letters compared without case.
bool startsWithNoCase(const std::string& text, const std::string& prefix);
// True when both texts are equal, letters compared without case.
bool equalsNoCase(const std::string& a, const std::string& b);

class ChoiceBox {
 public:
  explicit ChoiceBox(bool sorted = false) : sorted_(sorted) {}

  // Empties the box and clears the selection.
  void reset();
  // Adds an entry (at its sorted place in a sorted box); returns its index.
  int add(const std::string& text);
  // Index of the first entry equal to text without case, or -1.
  int findExact(const std::string& text) const;
  // Index of the first entry that begins with prefix without case, or -1.
  int findPrefix(const std::string& prefix) const;
  // Selects the first entry that begins with prefix (without case) and returns
  // its index; an empty prefix never matches. On failure the selection stays
  // and the result is -1.
  int selectPrefix(const std::string& prefix);
  // Puts text in the place of the entry at index (an unsorted box's delete and
  // insert there); an index one past the end appends. False for other indexes.
  bool replace(int index, const std::string& text);
  // Selects by index; -1 clears the selection. An index out of range fails.
  bool select(int index);

  int selection() const { return selection_; }
  // The selected entry's text, empty without a selection.
  std::string text() const;
  int count() const { return static_cast<int>(entries_.size()); }
  const std::string& entry(int index) const { return entries_.at(static_cast<size_t>(index)); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  bool sorted_;
  std::vector<std::string> entries_;
  int selection_ = -1;
};

}  // namespace ui
