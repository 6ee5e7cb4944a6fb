// The two texts that a script collects with `print` for others to show: the
// report text (the end of the performance report) and the status page text
// (a paragraph of the HTML status page). Each holds at most kScriptTextSize - 1
// characters; what does not fit is cut off. The engine owns them so that
// analysis reads them without knowing the script library. GUI thread only.
#pragma once

namespace engine {

constexpr int kScriptTextSize = 16384;

// Appends to the report text. The text starts anew when it is empty or when
// DataFlags kDataInEvaluate is set (the bit is then cleared): a script that
// prints its report inside `evaluate` replaces the text of the last report.
void appendReportText(const char* text);
void appendPageText(const char* text);

const char* scriptReportText();
const char* scriptPageText();

// Empties both texts (a run's start).
void clearScriptTexts();

}  // namespace engine
