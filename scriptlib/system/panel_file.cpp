// Reading the control panel's file format.
#include "scriptlib/system/panel_file.h"

#include <algorithm>

#include "ui/grid/grid_text.h"

namespace scriptlib {

// A text without ";" keeps its commas, because there they already separate the fields.
std::string panelTextFromLocalForm(std::string text) {
  if (text.find(';') == std::string::npos) return text;
  // Decimal commas must go first, or the separators made from ";" would turn into points too:
  // "1,5;2" becomes "1.5;2", then "1.5,2".
  std::replace(text.begin(), text.end(), ',', '.');
  std::replace(text.begin(), text.end(), ';', ',');
  return text;
}

bool readPanelText(const std::string& content, PanelFileFields* out) {
  *out = PanelFileFields();
  std::string text = panelTextFromLocalForm(content.substr(0, content.find('\0')));
  const long lines = std::count(text.begin(), text.end(), '\n');
  // With line feeds turned into commas, one loop can cut all fields: "a,b\nc,d\n" has 2 lines and
  // 4 commas, so 2 columns.
  std::replace(text.begin(), text.end(), '\n', ',');
  const long fields = std::count(text.begin(), text.end(), ',');
  // The test for zero lines comes first because the remainder would otherwise divide by zero.
  if (lines == 0 || fields % lines != 0) return false;
  out->rows = static_cast<int>(lines);
  out->columns = static_cast<int>(fields / lines);
  out->fields.reserve(static_cast<size_t>(fields));
  size_t start = 0;
  for (long i = 0; i < fields; ++i) {
    const size_t comma = text.find(',', start);
    std::string field = text.substr(start, comma - start);
    field = field.substr(0, field.find('\r'));
    out->fields.push_back(ui::UnescapeGridField(field));
    start = comma + 1;
  }
  return true;
}

}  // namespace scriptlib
