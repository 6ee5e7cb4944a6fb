// Rule training at the end of a rule-training cycle and the training files of
// the `Data` folder: for every component with an advise method, its trainer
// (the script's `neural` entry, the perceptron, the decision tree, the pattern
// analyser) or the sample export runs, its rule source is appended to the
// rules text, a training line is printed and its samples are emptied. Also the
// names of the cycle's files (".c" rules, ".par", ".fac", ".ml", ".csv") and
// the layout of the rules file. Reads the component map; writes the components'
// sample texts and the ".csv" export. GUI thread only.
#pragma once

#include <cstddef>
#include <string>

namespace analysis {

// Trains every component in key order and appends the rules to out, a
// NUL-terminated text in a buffer of size bytes. A rule that would not fit is
// left out and reported; the text never runs past the buffer.
void writeTrainedRules(char* out, size_t size);
// The same, appending to a growing text.
void writeTrainedRules(std::string& out);

// The cycle number of the current training files (0 = no number).
int trainingFileCycle();
// "Data\<script>[_<cycle>].<extension>" for the current cycle (static text,
// overwritten by the next call).
const char* cycleDataFileName(const char* extension);
// The full path of the current cycle's ".ml" file (static text).
const char* mlDataFileName();

// The rules file's text around the rules: its head line and, when the rules
// need them, the declarations of the fuzzy functions.
std::string rulesFileText(const char* rules);

}  // namespace analysis
