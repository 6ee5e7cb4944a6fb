// The training page "Log/train.htm": after a parameter training, one bar chart
// per component and parameter (objective, wins and losses per step) saved as
// "Log/<script>_<asset>_<algo>_p<n>.png" and listed on the page under its
// heading. Reads the parameter statistics of the optimiser; writes the page
// and the chart images. GUI thread only.
#pragma once

#include <string>

namespace analysis {

// Builds and writes the page; opens it when it holds a chart. Nothing without
// parameter statistics.
void writeTrainingPage();
// When the run has parameter charts for that page: the fonts and the drawing
// code made ready in the background, for a process about to wait (the first
// process of a training on several processes, for the others' cycles).
void prepareTrainingPage();

// The page text for the chart file names and headings given (test support
// and the writer's own use): the template up to "<body>", the title line, one
// paragraph per chart and the closing tags.
std::string trainingPageText(const std::string& head, const std::string& script, int run,
                             const std::string& charts);

}  // namespace analysis
