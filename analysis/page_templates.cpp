// Style sheet copy and page templates.
#include "analysis/page_templates.h"

#include <cstring>

#include "analysis/output_files.h"
#include "analysis/run_links.h"

namespace analysis {
namespace {

// Puts the style sheet beside a page and loads the page's template into one static buffer, which
// the next successful load overwrites.
constexpr size_t kMaxSheetBytes = 1u << 20;
char templateText[kTemplateSize + 1];

void copySheet(const std::string& folder) {
  std::string sheet;
  // In the Source folder the copy would replace the sheet with itself.
  if (folder == "Source/" || !readFileText("Source/tavro.css", sheet, kMaxSheetBytes)) return;
  engine::FileRewrite copy(folder + "tavro.css");
  if (copy.write(sheet)) copy.commit();
}

}  // namespace

const char* copyStyleSheet(const char* pageName) {
  if (!pageName) return nullptr;
  std::string folder = folderOf(pageName);
  if (folder.empty()) folder = folderOf(runLinks().logFileName());
  copySheet(folder);
  std::string text;
  if (!readFileText("Source/" + fileNameOf(pageName) + ".htm", text, kTemplateSize)) return nullptr;
  // Fits with its terminator, because readFileText stops at kTemplateSize and the buffer has one
  // byte more.
  std::memcpy(templateText, text.data(), text.size());
  templateText[text.size()] = '\0';
  return templateText;
}

}  // namespace analysis
