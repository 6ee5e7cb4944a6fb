// The decision-tree learner of the advise functions: from the training text
// of one component (one case per line: the signals and the class 1 or -1) it
// grows a two-class tree of threshold tests on the signals, prunes a copy of
// it with pessimistic error estimates, and writes the pruned tree as a rule
// function of script source, "int %s(double* sig)", whose sign is the
// predicted class and whose size is the share of the training cases at the
// deciding leaf in percent. Every call builds its tables afresh and frees
// them before it returns. GUI thread only; not re-entrant.
#pragma once

#include <cstddef>

namespace analysis {

// Trains one tree and writes its function, NUL-terminated, into out (size
// bytes; nothing is written past it: when the whole tree does not fit, its
// deepest tests are written as leaves, so the text is always one complete
// function). largestShare, when not null, receives the largest leaf share of
// the written function. signals: attributes per case, 1 to 20. Returns the
// percentage of training cases that the pruned tree classifies wrongly,
// 100 x wrong / (N + 1), or 100 when the pruned tree is a single leaf.
float trainDecisionTree(char* out, size_t size, int* largestShare, int signals, const char* text,
                        const char* functionName);

}  // namespace analysis
