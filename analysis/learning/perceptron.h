// The perceptron method of the advise functions: a single-layer perceptron
// with up to 20 inputs and a bias, trained on a component's samples by the
// error-correction rule and written as a rule function of script source
// ("int %s(double* sig)") that returns +accuracy for class 1 and -accuracy
// for class 0, or, with the fuzzy bit of the remembered method word, the raw
// output scaled to a mean absolute value of 50. Owns the weights, the bias and
// the sample and target arrays (engine allocator, first use; freed by
// freeSignalBuffers). GUI thread only.
#pragma once

#include <string>

namespace analysis {

constexpr int kPerceptronSamples = 4096;
constexpr int kPerceptronPasses = 3000;

// Trains on the sample text (lines of n signals and the class 1 or -1, each
// field followed by ',' or a line break) and appends the rule named ruleName
// to out. Returns the training accuracy in whole percent, rounded as the rule
// returns it. Without a complete sample, or when training gives no finite
// weights, the rule returns 0 and the accuracy is 0.
int writePerceptronCode(std::string& out, const char* samples, const std::string& ruleName, int n);

// The trained model of the last writePerceptronCode (test support).
struct PerceptronModel {
  const double* weights;  // n entries
  double bias;
  int inputs;
  int samples;
};
PerceptronModel perceptronModel();
// Class of one input vector under the trained model: 1 or 0.
int perceptronPredict(const double* inputs);

// Frees the sample and target arrays.
void freePerceptronArrays();

}  // namespace analysis
