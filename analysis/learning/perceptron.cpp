// Perceptron training and its rule code.
#include "analysis/learning/perceptron.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/learning/advise.h"
#include "analysis/learning/rule_text.h"
#include "engine/core/memory.h"

namespace analysis {
namespace {

// Learns a linear two-class separation from sample text and writes it as script source.
// writePerceptronCode resets the model, loads the samples into fixed-width rows, repeats trainPass
// until countCorrect finds no error or the passes run out, and then formats the weights. The model
// stays in these file-wide variables, so perceptronModel and perceptronPredict see the result of
// the latest training only.
double weights[kMaxAdviseSignals];
double bias = 0;
int inputs = 0;
double* sampleArray = nullptr;  // kPerceptronSamples x kMaxAdviseSignals
int* targetArray = nullptr;     // kPerceptronSamples
int sampleCount = 0;

// Arrays are kept for later trainings. If only one allocation succeeds, its array stays and the
// next call requests just the other.
bool allocateArrays() {
  if (!sampleArray)
    sampleArray = static_cast<double*>(
        engine::allocMemory(uint64_t(kPerceptronSamples) * kMaxAdviseSignals * sizeof(double), "SIG"));
  if (!targetArray)
    targetArray = static_cast<int*>(engine::allocMemory(uint64_t(kPerceptronSamples) * sizeof(int), "SIG"));
  return sampleArray && targetArray;
}

// Rows have the full kMaxAdviseSignals width whatever inputs is, so the same array serves
// components with different signal counts.
const double* sampleAt(int i) { return sampleArray + i * kMaxAdviseSignals; }

// The next field of the text: its start and length; false at the end.
bool nextToken(const char*& p, const char*& start, size_t& length) {
  while (*p == ',' || *p == '\n' || *p == '\r') ++p;
  // Runs of separators were skipped as one, so an empty field does not count as a value.
  if (!*p) return false;
  start = p;
  while (*p && *p != ',' && *p != '\n' && *p != '\r') ++p;
  length = size_t(p - start);
  return true;
}

void loadSamples(const char* text) {
  sampleCount = 0;
  if (!text) return;
  const char* p = text;
  char field[64];
  while (sampleCount < kPerceptronSamples) {
    double* x = sampleArray + sampleCount * kMaxAdviseSignals;
    const char* start;
    size_t length;
    int i = 0;
    // Runs one step past the inputs, because the class follows the signals as the last field.
    for (; i <= inputs; ++i) {
      // Leaving here drops an unfinished row: sampleCount is raised only after the class has been
      // stored.
      if (!nextToken(p, start, length)) return;
      const size_t n = std::min(length, sizeof field - 1);
      std::memcpy(field, start, n);
      field[n] = '\0';
      if (i < inputs)
        x[i] = std::strtod(field, nullptr);
      else
        targetArray[sampleCount] = std::atoi(field) >= 0 ? 1 : 0;
    }
    ++sampleCount;
  }
}

double rawOutput(const double* x) {
  double sum = bias;
  for (int i = 0; i < inputs; ++i) sum += weights[i] * x[i];
  return sum;
}

int predict(const double* x) { return rawOutput(x) > 0 ? 1 : 0; }

// Corrects the weights right after each wrong sample, so later samples in the pass already see the
// change and sample order matters. From zero weights and bias 0.5, a class 0 sample (2, -1) is
// predicted as 1; the weights become (-2, 1), the bias -0.5, and its output falls to -5.5.
void trainPass() {
  for (int s = 0; s < sampleCount; ++s) {
    const double* x = sampleAt(s);
    const int target = targetArray[s];
    if (predict(x) == target) continue;
    const double sign = target == 1 ? 1 : -1;
    for (int i = 0; i < inputs; ++i) weights[i] += sign * x[i];
    bias += sign;
  }
}

int countCorrect() {
  int correct = 0;
  for (int s = 0; s < sampleCount; ++s) correct += predict(sampleAt(s)) == targetArray[s];
  return correct;
}

// Needs at least one sample. The mean is truncated, and the cap keeps the conversion to int in
// range.
int meanOutput() {
  double sum = 0;
  for (int s = 0; s < sampleCount; ++s) sum += std::fabs(rawOutput(sampleAt(s)));
  return static_cast<int>(std::min(sum / sampleCount, 2147483647.0));
}

bool finiteModel() {
  if (!std::isfinite(bias)) return false;
  for (int i = 0; i < inputs; ++i)
    if (!std::isfinite(weights[i])) return false;
  return true;
}

}  // namespace

int writePerceptronCode(std::string& out, const char* samples, const std::string& ruleName, int n) {
  inputs = std::clamp(n, 0, kMaxAdviseSignals);
  std::fill(weights, weights + kMaxAdviseSignals, 0.0);
  bias = 0.5;
  sampleCount = 0;
  // Refused memory leaves sampleCount at 0, which leads to the rule that returns 0.
  if (allocateArrays()) loadSamples(samples);

  int correct = 0;
  if (sampleCount > 0) {
    correct = countCorrect();
    // Samples that no linear boundary separates use up all passes; the weights after the last pass
    // are then written.
    for (int pass = 0; correct != sampleCount && pass < kPerceptronPasses; ++pass) {
      trainPass();
      correct = countCorrect();
    }
  }
  appendf(out, "\nint %s(double* sig)\n{", ruleName.c_str());
  // No sample, no input, or weights that ran out of range: a rule without a
  // prediction.
  if (sampleCount == 0 || inputs == 0 || !finiteModel()) {
    out += "\n  return 0;\n}\n";
    return 0;
  }
  // The share of samples classified right, in whole percent: the rule
  // returns it and training prints it, rounded once.
  const float accuracy = float(correct) * 100 / float(sampleCount);
  // In the default rounding mode a half goes to the even number: 5 of 8 right is 62.5 and gives
  // 62.
  const int percent = static_cast<int>(std::nearbyint(accuracy));
  const bool fuzzy = adviseSignals().method & kAdviseFuzzy;
  out += fuzzy ? "\n  return (" : "\n  if(";
  for (int i = 0; i < inputs; ++i) {
    // Negative weights bring their own sign, so only the others need a plus between terms.
    if (i > 0 && weights[i] >= 0) out += "+";
    if (weights[i] == 0)
      appendf(out, "0*sig[%i]", i);
    else
      appendf(out, "%.3f*sig[%i]", weights[i], i);
  }
  if (fuzzy) {
    int scale = meanOutput();
    // A mean output below 1 truncates to 0 and would divide by zero below. A mean of 7.9 becomes 7
    // and gives the factor 7.143.
    if (scale == 0) scale = 1;
    appendf(out, "%+.3f)*%.3f;", bias, 50.0 / scale);
  } else {
    // Sum plus bias above 0 is the same as sum above -bias, so a bias of -0.5 is written as ">
    // 0.500".
    appendf(out, " > %.3f)", -bias);
    appendf(out, "\n    return %i;", percent);
    out += "\n  else";
    appendf(out, "\n    return -%i;", percent);
  }
  out += "\n}\n";
  return percent;
}

PerceptronModel perceptronModel() { return {weights, bias, inputs, sampleCount}; }

int perceptronPredict(const double* x) { return predict(x); }

void freePerceptronArrays() {
  engine::freeMemory(sampleArray);
  engine::freeMemory(targetArray);
  sampleArray = nullptr;
  targetArray = nullptr;
  // The rows are gone, so the count must be 0 too. Weights and bias survive, and perceptronPredict
  // still works.
  sampleCount = 0;
}

}  // namespace analysis
