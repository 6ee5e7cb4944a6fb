// Labels, loops, break and continue, and the switch statement: the control-flow
// quadruples that the grammar's actions ask for. A jump whose target is not
// known yet is written with an empty target, or chained to the jumps that wait
// for the same target (its result field holds the position of the previous
// one), and retargeted once the target is known. A loop keeps its labels in a
// level of the nesting window (field 0 start of the condition, 1 the exit jump,
// or the start of a do loop's body, 2 the jump over a for loop's step, 3 the
// start of the step), its break chain on the second semantic stack and its
// continue target on the third; a switch keeps its value, its fall-through
// chain, its pending failed test and its default on stacks of its own.
#include "compiler_object.h"

namespace {

// A do loop's continue target is a chain of jumps to its condition, which
// comes after the body: its entry is "#" and the chain head.
constexpr char kChainMark = '#';

bool isChain(const std::string& entry) { return !entry.empty() && entry[0] == kChainMark; }

}  // namespace

void CCompiler::labelStatement(const std::string& kind, const std::string& name) {
  if (kind != "GOTO" && kind != "DEFINE") return;
  // Labels belong to the whole function, whatever block mentions them first,
  // and never hide a variable of the same name.
  std::string& key = functionLabels[name];
  if (key.empty()) key = symbols.makeUniqueName(name);
  std::string& entry = symbols.labelMap[key];
  if (kind == "DEFINE") {
    std::string pending = entry;
    entry = newLabelName();
    if (isChain(pending)) retargetJumps(pending.substr(1), entry);
    return;
  }
  if (entry.empty() || isChain(entry)) {
    std::string previous = entry.empty() ? "" : entry.substr(1);
    entry = kChainMark + std::string(newLabelName());
    emitQuadruple("GOTO", "", "", previous);
  } else {
    emitQuadruple("GOTO", "", "", entry);
  }
}

int CCompiler::closeLoop(bool hasExitJump) {
  std::string next = newLabelName();
  if (hasExitJump) retargetJumps(quadField(1), next);
  if (!breakChains.empty()) {
    retargetJumps(breakChains.back(), next);
    breakChains.pop_back();
  }
  if (!continueTargets.empty()) continueTargets.pop_back();
  leaveLoop();
  return 0;
}

bool CCompiler::whileStart() {
  if (!openLoop()) return false;
  quadField(0) = newLabelName();
  continueTargets.push_back(quadField(0));
  return true;
}

void CCompiler::whileCondition(const std::string& condition) {
  std::string truth = conditionValue(condition);
  quadField(1) = newLabelName();
  emitQuadruple("FALSEGOTO", truth, "", "");
}

void CCompiler::whileEnd() {
  emitQuadruple("GOTO", "", "", quadField(0));
  closeLoop(true);
}

bool CCompiler::doStart() {
  if (!openLoop()) return false;
  quadField(1) = newLabelName();
  continueTargets.push_back(std::string(1, kChainMark));
  return true;
}

// continue in a do loop goes to the condition, as in C: the jumps made so far
// learn where it starts.
void CCompiler::doConditionStart() {
  std::string condition = newLabelName();
  if (!continueTargets.empty() && isChain(continueTargets.back())) {
    retargetJumps(continueTargets.back().substr(1), condition);
    continueTargets.back() = condition;
  }
}

void CCompiler::doEnd(const std::string& condition) {
  std::string truth = conditionValue(condition);
  emitQuadruple("TRUEGOTO", truth, "", quadField(1));
  closeLoop(false);
}

bool CCompiler::forStart() {
  if (!openLoop()) return false;
  quadField(0) = newLabelName();
  return true;
}

void CCompiler::forCondition(const std::string& condition) {
  if (!condition.empty()) {
    std::string truth = conditionValue(condition);
    quadField(1) = newLabelName();
    emitQuadruple("FALSEGOTO", truth, "", "");
  }
  quadField(2) = newLabelName();
  emitQuadruple("GOTO", "", "", "");  // over the step, into the body
  quadField(3) = newLabelName();
  continueTargets.push_back(quadField(3));
}

void CCompiler::forBodyStart() {
  emitQuadruple("GOTO", "", "", quadField(0));
  retargetJumps(quadField(2), newLabelName());
}

void CCompiler::forEnd() {
  emitQuadruple("GOTO", "", "", quadField(3));
  closeLoop(!quadField(1).empty());
}

bool CCompiler::breakStatement() {
  if (breakChains.empty()) {
    errorAtSource("break outside loop/case");
    return false;
  }
  std::string previous = breakChains.back();
  breakChains.back() = newLabelName();
  emitQuadruple("GOTO", "", "", previous);
  return true;
}

bool CCompiler::continueStatement() {
  if (continueTargets.empty()) {
    errorAtSource("continue outside loop");
    return false;
  }
  std::string& target = continueTargets.back();
  if (isChain(target)) {
    std::string previous = target.substr(1);
    target = kChainMark + std::string(newLabelName());
    emitQuadruple("GOTO", "", "", previous);
  } else {
    emitQuadruple("GOTO", "", "", target);
  }
  return true;
}

// The switch runs as C's does: a value that no case matches reaches the
// default wherever it stands, and the statements of a case without break go
// on with the statements of the next case. Each case's test jumps, when the
// values differ, to the next case's test (the pending failed test, retargeted
// there); each case's statements end with a jump over the next test into the
// next statements (the fall-through chain).
void CCompiler::switchOpen(const std::string& value) {
  breakChains.push_back("");
  switchValues.push_back(switchValue(value));
  fallThroughChains.push_back("");
  caseSkips.push_back("");
  defaultTargets.push_back("");
}

void CCompiler::caseStart() {
  retargetJumps(caseSkips.back(), newLabelName());
  caseSkips.back().clear();
}

void CCompiler::caseTest(const std::string& value) {
  std::string differs = newTemporary("LONG");
  emitQuadruple("NE", switchValues.back(), value, differs);
  caseSkips.back() = newLabelName();
  emitQuadruple("TRUEGOTO", differs, "", "");
}

void CCompiler::caseWithoutStatements() {
  std::string previous = fallThroughChains.back();
  fallThroughChains.back() = newLabelName();
  emitQuadruple("GOTO", "", "", previous);
}

void CCompiler::caseStatementsStart() {
  retargetJumps(fallThroughChains.back(), newLabelName());
  fallThroughChains.back().clear();
}

void CCompiler::caseEnd(bool hadStatements) {
  if (hadStatements) caseWithoutStatements();
}

void CCompiler::defaultStart() { defaultTargets.back() = newLabelName(); }

void CCompiler::switchEnd() {
  std::string next = newLabelName();
  retargetJumps(fallThroughChains.back(), next);
  retargetJumps(caseSkips.back(), defaultTargets.back().empty() ? next : defaultTargets.back());
  retargetJumps(breakChains.back(), next);
  for (auto* stack : {&breakChains, &switchValues, &fallThroughChains, &caseSkips, &defaultTargets})
    stack->pop_back();
}
