// The rule code of a pruned tree: one function of script source with nested
// if/else blocks for the tests and return statements for the leaves. Every
// subtree is written in its place, so the text is always one complete
// function.
#include <algorithm>
#include <string>

#include "analysis/learning/decision_tree_internal.h"
#include "analysis/learning/rule_text.h"

namespace analysis::tree {
namespace {

struct TreeWriter {
  std::string out;
  int lastDepth = -1;
  int largestShare = 0;
  int depthLimit = kMaxTreeDepth;
  int cases = 0;  // N

  void indent(int depth) {
    out += '\n';
    out.append(size_t(2 * std::max(depth, 0)), ' ');
  }

  // A leaf (or a test written as one): the sign of its class times its share
  // of the training cases in percent, at least 1.
  void writeLeaf(const TreeNode& node) {
    const int divisor = std::max(cases - 1, 1);
    const double share = double(node.cases) * 100 / divisor + 0.5;
    const double s = std::max(share, 1.0);
    const int value = static_cast<int>(s * (node.cls == 1 ? 1 : -1));
    largestShare = std::max(largestShare, static_cast<int>(s));
    appendf(out, " return %i; }", value);
  }

  void writeSubtree(const TreeNode& node, int depth) {
    if (node.leaf || depth >= depthLimit) {
      writeLeaf(node);
      return;
    }
    for (int b = 1; b <= 2; ++b)
      if (node.branch[b]->leaf) writeBranch(depth, node, b);
    for (int b = 1; b <= 2; ++b)
      if (!node.branch[b]->leaf) writeBranch(depth, node, b);
  }

  void writeBranch(int depth, const TreeNode& node, int b) {
    indent(depth);
    if (lastDepth != depth)
      appendf(out, "if(sig[%i] %s %g) {", node.attribute, b == 1 ? "<=" : ">", double(node.cut));
    else
      out += "else {";
    writeSubtree(*node.branch[b], depth + 1);
    for (int level = lastDepth; level > depth; --level) {
      out += '\n';
      out.append(size_t(2 * depth), ' ');
      out += '}';
    }
    lastDepth = depth;
  }
};

}  // namespace

std::string writeTreeCode(const TreeNode& root, const std::string& functionName, int depthLimit,
                          int* largestShare) {
  TreeWriter w;
  w.depthLimit = depthLimit;
  w.cases = treeData().cases;
  appendf(w.out, "\nint %s(double* sig)\n{", functionName.c_str());
  w.writeSubtree(root, 0);
  if (!root.leaf && depthLimit > 0) w.out += "\n}";
  w.out += '\n';
  if (largestShare) *largestShare = w.largestShare;
  return w.out;
}

}  // namespace analysis::tree
