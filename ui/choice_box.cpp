// Selector state: entries, sorting without letter case, prefix selection.
#include "ui/choice_box.h"

#include <cctype>

namespace ui {

namespace {

// The cast keeps bytes above 127 from reaching tolower as negative values, for which its behaviour
// is undefined.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Order of a sorted box: letters without case; equal texts keep insertion order.
bool sortsBefore(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = lower(a[i]), cb = lower(b[i]);
    if (ca != cb) return ca < cb;
  }
  // Reached when one text begins the other: the shorter sorts first, and equal texts give false,
  // so add() steps past them.
  return a.size() < b.size();
}

}  // namespace

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && startsWithNoCase(a, b);
}

void ChoiceBox::reset() {
  entries_.clear();
  selection_ = -1;
}

int ChoiceBox::add(const std::string& text) {
  size_t at = entries_.size();
  if (sorted_) {
    // A linear scan to the first entry that sorts after text: "b" added to "A", "B", "c" lands at
    // index 2.
    at = 0;
    while (at < entries_.size() && !sortsBefore(text, entries_[at])) ++at;
  }
  entries_.insert(entries_.begin() + static_cast<long>(at), text);
  // Keeps the same entry selected when it moves up by one; without a selection, -1 stays below
  // every insert position.
  if (selection_ >= static_cast<int>(at)) ++selection_;
  return static_cast<int>(at);
}

int ChoiceBox::findExact(const std::string& text) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (equalsNoCase(entries_[i], text)) return static_cast<int>(i);
  return -1;
}

int ChoiceBox::findPrefix(const std::string& prefix) const {
  // Without this test an empty prefix would match the first entry, and selectPrefix() would select
  // it.
  if (prefix.empty()) return -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (startsWithNoCase(entries_[i], prefix)) return static_cast<int>(i);
  return -1;
}

int ChoiceBox::selectPrefix(const std::string& prefix) {
  int index = findPrefix(prefix);
  if (index >= 0) selection_ = index;
  return index;
}

bool ChoiceBox::replace(int index, const std::string& text) {
  if (index < 0 || index > count()) return false;
  // The selection index is left alone, so replacing the selected entry changes what text()
  // returns. Nothing is sorted again here.
  if (index == count())
    entries_.push_back(text);
  else
    entries_[static_cast<size_t>(index)] = text;
  return true;
}

bool ChoiceBox::select(int index) {
  // Keeps selection_ between -1 and count() - 1, which text() relies on for its unchecked index.
  if (index < -1 || index >= count()) return false;
  selection_ = index;
  return true;
}

std::string ChoiceBox::text() const {
  return selection_ >= 0 ? entries_[static_cast<size_t>(selection_)] : std::string();
}

}  // namespace ui
