// The peephole pass's rewrites of one quadruple at a time: the template's
// text, integer operations with an immediate or a memory operand, shifts and
// multiplications by a constant, a pointer plus a constant index,
// comparisons that set their condition into EAX, conditional jumps as a test
// and one near jump, a constant assigned as an immediate, and an assignment
// that nothing reads. Each looks at its quadruple and its own rewrite only.
#include <cstdint>
#include <string>

#include "compiler/back/loaded_symbols.h"
#include "compiler/back/peephole_plan.h"

namespace compiler {

using namespace peephole;

void CMachineCode::RewritePlan::templateText(size_t i) { m_code.plainRewrite(m_qs[i], m_rewrites[i]); }

// An integer operation of the register form: its second operand as an
// immediate when it is a constant, else taken from memory.
void CMachineCode::RewritePlan::memoryOperand(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  std::string& t = r.text;
  const bool registerForm = t.size() == 43 && startsWith(t, "(MOV_EAX_X)%1(MOV_ECX_X)%2") &&
                            endsWith(t, "(MOV_X_EAX)%3");
  if (!registerForm) return;
  uint32_t constant = 0;
  const bool secondConstant = m_code.constantValue(m_qs[i].operand[1], &constant);
  for (const MemoryOperation& m : kMemoryOperations) {
    if (t.compare(26, 4, m.registerForm) != 0) continue;
    if (secondConstant) {
      t = std::string("(MOV_EAX_X)%1") + m.immediateOpcode + "%2(MOV_X_EAX)%3";
      r.values[1] = constant;
      r.names[1].clear();
    } else {
      t = "(MOV_EAX_X)%1" + memoryForm(m.memoryOpcode, 0, r.flags[1]) + "%2(MOV_X_EAX)%3";
    }
  }
}

// A LONG shift by a constant: the count as an immediate (masked to five bits
// as the processor masks CL).
void CMachineCode::RewritePlan::shiftByConstant(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  std::string& t = r.text;
  if (t != "(MOV_EAX_X)%1(MOV_ECX_X)%2D3F8(MOV_X_EAX)%3" && t != "(MOV_EAX_X)%1(MOV_ECX_X)%2D3E0(MOV_X_EAX)%3") return;
  uint32_t constant = 0;
  if (!m_code.constantValue(m_qs[i].operand[1], &constant)) return;
  t = "(MOV_EAX_X)%1C1" + t.substr(28, 2) + hex8(constant & 31) + "(MOV_X_EAX)%3";
  r.names[1].clear();
}

// A multiplication by a constant, either operand: imul with an immediate.
void CMachineCode::RewritePlan::multiplyByConstant(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  std::string& t = r.text;
  if (t != "(MOV_EAX_X)%2(IMUL_EAX_X)%1(MOV_X_EAX)%3") return;
  const Quadruple& q = m_qs[i];
  uint32_t constant = 0;
  uint32_t firstConstant = 0;
  if (m_code.constantValue(q.operand[1], &constant)) {
    t = "(MOV_EAX_X)%169C0%2(MOV_X_EAX)%3";
    r.values[1] = constant;
    r.names[1].clear();
  } else if (m_code.constantValue(q.operand[0], &firstConstant)) {
    t = "(MOV_EAX_X)%269C0%1(MOV_X_EAX)%3";
    r.values[0] = firstConstant;
    r.names[0].clear();
  }
}

// A pointer plus or minus a constant index: the index's bytes as one
// immediate (a series element such as Price[0] is then one load).
void CMachineCode::RewritePlan::constantIndex(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  const Quadruple& q = m_qs[i];
  std::string& t = r.text;
  const bool pointerFirst = q.operand[0].type().equalsText("POINTER") && q.operand[1].type().equalsText("LONG");
  if (!(q.op.equalsText("P_ADD") || q.op.equalsText("P_SUB")) || !pointerFirst || !startsWith(t, "B9") ||
      t.size() <= 10)
    return;
  const uint32_t size = static_cast<uint32_t>(typeSize(q.operand[2].symbol.strInnerType));
  const std::string body = t.substr(10);
  const bool add = q.op.equalsText("P_ADD");
  const bool templateForm = body == (add ? "(MOV_EAX_X)%20FAFC1(MOV_ECX_X)%103C1(MOV_X_EAX)%3"
                                         : "(MOV_EAX_X)%20FAFC1(MOV_ECX_X)%12BC1F7D8(MOV_X_EAX)%3");
  uint32_t constant = 0;
  if (!templateForm || !m_code.constantValue(q.operand[1], &constant)) return;
  const uint32_t bytes = constant * size;
  t = "(MOV_EAX_X)%1" + (bytes == 0 ? std::string() : std::string(add ? "05" : "2D") + "%2") + "(MOV_X_EAX)%3";
  r.values[1] = bytes;
  r.names[1].clear();
}

// Integer comparisons: cmp with a memory operand or an immediate.
void CMachineCode::RewritePlan::integerComparison(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  std::string& t = r.text;
  if (!startsWith(t, "(MOV_ECX_X)%1(MOV_EDX_X)%233C03BCA0F9") || t.size() != 53 || !endsWith(t, "C0(MOV_X_EAX)%3"))
    return;
  const std::string setcc = t.substr(34, 6);
  uint32_t constant = 0;
  if (m_code.constantValue(m_qs[i].operand[1], &constant)) {
    t = "(MOV_ECX_X)%133C081F9%2" + setcc + "(MOV_X_EAX)%3";
    r.values[1] = constant;
    r.names[1].clear();
  } else {
    t = "(MOV_ECX_X)%133C0" + memoryForm("3B", 1, r.flags[1]) + "%2" + setcc + "(MOV_X_EAX)%3";
  }
}

// Floating comparisons: the condition set into EAX instead of two stores
// around a short jump (the same condition: the jump skipped the store of 0).
void CMachineCode::RewritePlan::floatingComparison(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  std::string& t = r.text;
  const size_t store1 = t.find("(MOV_X_I)%301000000DFE0F6C4");
  if (store1 == std::string::npos || !endsWith(t, "0A(MOV_X_I)%300000000") ||
      t.size() != store1 + 27 + 2 + 2 + 2 + 19)
    return;
  const std::string mask = t.substr(store1 + 27, 2);
  const int cc = hexValue(t, store1 + 29) & 0x0F;
  t = t.substr(0, store1) + "DFE0F6C4" + mask + "0F" + hex8(0x90 | cc) + "C00FB6C0(MOV_X_EAX)%3";
}

// Conditional jumps: test and one near jump.
void CMachineCode::RewritePlan::conditionalJump(size_t i) {
  Rewrite& r = m_rewrites[i];
  const Quadruple& q = m_qs[i];
  if (r.kind != Rewrite::kText || !(q.op.equalsText("TRUEGOTO") || q.op.equalsText("FALSEGOTO"))) return;
  std::string& t = r.text;
  for (const char* load : {"(MOV_EAX_X)%1", "(MOV_AX_X)%1", "(MOV_AL_X)%1"}) {
    if (t == std::string(load) + "83F8007405E9#3") t = std::string(load) + "85C00F85#3";
    if (t == std::string(load) + "83F8007505E9#3") t = std::string(load) + "85C00F84#3";
  }
}

// A LONG or FIXED constant assigned: one move of the immediate.
void CMachineCode::RewritePlan::constantAssignment(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  const Quadruple& q = m_qs[i];
  std::string& t = r.text;
  uint32_t constant = 0;
  if (t == "(MOV_EAX_X)%1(MOV_X_EAX)%3" && m_code.constantValue(q.operand[0], &constant) && !passable(q.operand[2])) {
    t = "(MOV_X_I)%3%1";
    r.values[0] = constant;
    r.names[0].clear();
  }
}

// An assignment to a temporary that nothing reads.
void CMachineCode::RewritePlan::unreadAssignment(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  const Quadruple& q = m_qs[i];
  if (q.op.equalsText("EQU") && unread(q.operand[2])) r.text.clear();
}

}  // namespace compiler
