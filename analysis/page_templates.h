// Page templates of the HTML outputs: copies the style sheet "Source/tavro.css"
// beside a page and loads an HTML template from the Source folder. The loaded
// template stays in one static buffer until the next load.
// GUI thread only.
#pragma once

#include <string>

namespace analysis {

// Largest template text; longer templates are cut.
inline constexpr size_t kTemplateSize = 10239;

// Copies "Source/tavro.css" as "tavro.css" into the folder of the page, then
// loads the template "Source/<name>.htm", <name> being the page name without
// its folder. A page name without a folder places the sheet beside the run's
// pages, in the folder of the run's log files. Returns the template text, or
// null when it cannot be read. A missing sheet is not reported.
const char* copyStyleSheet(const char* pageName);

}  // namespace analysis
