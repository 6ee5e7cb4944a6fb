// The peephole pass over the template code of one function. Without
// debugging the loader hands code generation a whole function at a time; this
// pass looks at its quadruples together and replaces the template texts of
// some of them before they are emitted:
// - a value stored into a temporary and loaded again by the very next
//   quadruple stays in its register (EAX, EDX or ST(0)) instead, also where
//   that quadruple would have taken it from memory as its second operand, so
//   that a chain of operations carried from one loop round to the next does
//   not wait on the store and reload of every link; a FLOAT or DOUBLE call
//   result, which takeResultFromST0 stores from ST(0), is one of these values,
//   and a DOUBLE or FLOAT pushed as an argument (also after integer arguments
//   pushed through EAX) is stored from ST(0) onto the stack;
// - a comparison whose only reader is the conditional jump right after it
//   jumps on the processor's flags, and so do "&&" and "||" before a jump;
// - a DOUBLE loaded as it is and then compared with a value loaded after
//   it stays in ST(0) across the integer code between (no call, no x87 code,
//   no jump target), and fcompp compares the two;
// - LONG, FIXED and POINTER constants become immediates (shift counts, the
//   bytes of a constant index added to a pointer and a constant stored
//   through a pointer included), and integer operations take their second
//   operand from memory; a LONG constant converted to DOUBLE and stored is
//   stored as the two words of the double;
// - an array's address and a scaled index are folded into one lea;
// - an assignment to a temporary that nothing reads, a store that the next
//   quadruple overwrites or reads for the last time after taking the value
//   in its register, and a load through a pointer whose value is overwritten
//   before it is read are left out;
// - a jump to a jump goes straight to the end of the chain, and a jump to the
//   code right behind it is left out.
// Every rewrite keeps what the code computes bit for bit: a FLOAT or DOUBLE
// result stays in ST(0) only where it is a value loaded as it is or where the
// next quadruple merely stores it with the same width (into a variable,
// through a pointer or onto the stack), so the rounding of every stored value
// is the one of the templates. A call result is never a value loaded as it
// is (a library function may return more bits than its type holds), nor is
// a value that a quadruple took from ST(0) instead of loading it. A 32-bit
// integer converts to a double exactly (never to -0), so its words are known
// when the code is made. Nothing is rewritten at a quadruple that a jump
// reaches, nor for a temporary whose address is taken.
// With the debug flag set none of this runs: every quadruple keeps its break
// site and its own code, which the debugger and the line map rely on.
// Function entries and exits (and with them the position trace word that the
// crash report reads) are never touched.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/machine_code.h"
#include "compiler/back/peephole_plan.h"

namespace compiler {

using namespace peephole;

namespace {

std::string withoutSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

}  // namespace

bool CMachineCode::constantValue(const Operand& operand, uint32_t* value) const {
  if (!operand.known || !operand.symbol.bInDataBlock || !startsWith(operand.text.str(), "@const_")) return false;
  const mfc_rep::String& type = operand.type();
  if (!type.equalsText("LONG") && !type.equalsText("FIXED")) return false;
  if (!m_pDataBlock || uint64_t(operand.value) + 4 > m_dwDataSize) return false;
  // A slot that the linker relocates holds an address, not its final value.
  for (uintptr_t relocated : m_SymbolMap.relocations())
    if (relocated == operand.value) return false;
  memcpy(value, m_pDataBlock + operand.value, 4);
  return true;
}

// The text code generation would emit for a quadruple that goes through the
// template table, with the element size load of the pointer operations; false
// for the quadruples it builds itself.
bool CMachineCode::plainRewrite(const Quadruple& q, Rewrite& r) const {
  const mfc_rep::String& op = q.op;
  if (op.isEmpty() || op.equalsText("BeginFunction") || op.equalsText("EndFunction") || op.equalsText("PUSH") ||
      op.equalsText("CALL") || op.equalsText("LOCALCALL"))
    return false;
  // A FLOAT or DOUBLE call result may be stored from ST(0) by the generator
  // itself (takeResultFromST0).
  if (op.equalsText("GETRETV") && (q.operand[2].type().equalsText("FLOAT") || q.operand[2].type().equalsText("DOUBLE")))
    return false;
  std::string text = q.templateText.str();
  std::string prefix;
  if (op.equalsText("GETPVALUE")) {
    // ECX (the size) is read only by the struct copy, which stays as it is.
    if (q.operand[2].type().str().find("STRUCT") != std::string::npos) return false;
  } else if (op.equalsText("P_ADD") || op.equalsText("P_SUB") || op.equalsText("P_INC") || op.equalsText("P_DEC")) {
    prefix = "B9" + hex32(static_cast<uint32_t>(typeSize(q.operand[2].symbol.strInnerType)));
  } else if (op.equalsText("GETADDR")) {
    auto it = m_CodeTemplates.find("GETADDR:::" + q.operand[2].type());
    text = it == m_CodeTemplates.end() ? std::string() : it->second.str();
  } else if (op.equalsText("CONV")) {
    const mfc_rep::String& from = q.operand[0].type();
    const mfc_rep::String& to = q.operand[2].type();
    if ((from.equalsText("DOUBLE") || from.equalsText("FLOAT")) &&
        (to.equalsText("LONG") || to.equalsText("CHAR") || to.equalsText("SHORT") || to.equalsText("POINTER")))
      return false;
  }
  if (text.empty()) return false;
  r.kind = Rewrite::kText;
  r.text = prefix + withoutSpaces(text);
  for (int i = 0; i < 3; ++i) {
    r.values[i] = q.values[i];
    r.flags[i] = q.flags[i];
    if (q.operand[i].known) r.names[i] = q.operand[i].text.str();
  }
  if (isJump(op)) r.values[2] = static_cast<uint32_t>(q.operand[2].number);
  static const char* const kExact[] = {"GETPVALUE:POINTER::DOUBLE", "GETPVALUE:POINTER::FLOAT", "EQU:DOUBLE::DOUBLE",
                                       "CONV:DOUBLE::DOUBLE",       "CONV:LONG::DOUBLE",        "CONV:FLOAT::DOUBLE",
                                       "EQU:FLOAT::FLOAT",          "CONV:FLOAT::FLOAT"};
  if (op.equalsText("GETPVALUE") || op.equalsText("EQU") || op.equalsText("CONV"))
    for (const char* key : kExact)
      if (q.key.equalsText(key)) r.exactInST0 = true;
  return true;
}

void CMachineCode::planRewrites(const std::vector<Quadruple>& qs, std::vector<Rewrite>& rewrites) const {
  RewritePlan plan(*this, qs, rewrites);
  plan.run();
}

void CMachineCode::RewritePlan::run() {
  static constexpr Step kRewrites[] = {
      // The template's text of each quadruple, as code generation would emit it.
      &RewritePlan::templateText,
      // A FLOAT or DOUBLE call result stored from ST(0) by the generator itself.
      &RewritePlan::callResultFromST0,
      // Single quadruples: immediates, memory operands, shorter jumps.
      &RewritePlan::memoryOperand,
      &RewritePlan::shiftByConstant,
      &RewritePlan::multiplyByConstant,
      &RewritePlan::constantIndex,
      &RewritePlan::integerComparison,
      &RewritePlan::floatingComparison,
      &RewritePlan::conditionalJump,
      &RewritePlan::constantAssignment,
      // An array's address folded into the pointer addition that reads it.
      &RewritePlan::arrayAddressInLea,
      // A comparison, "&&" or "||" read only by the jump right after it.
      &RewritePlan::comparisonIntoJump,
      // Stores nobody reads.
      &RewritePlan::unreadAssignment,
      &RewritePlan::deadLoadThroughPointer,
      // Constants stored through a pointer as immediates.
      &RewritePlan::constantThroughPointer,
      &RewritePlan::constantConvertedToDouble,
      // Values passed in a register from one quadruple to the next.
      &RewritePlan::carriedInRegister,
      &RewritePlan::doubleKeptForComparison,
      // Jumps through chains of jumps, and none to the next code.
      &RewritePlan::jumpChain,
  };
  for (Step rewrite : kRewrites)
    for (size_t i = 0; i < m_count; ++i) (this->*rewrite)(i);
}

CMachineCode::RewritePlan::RewritePlan(const CMachineCode& code, const std::vector<Quadruple>& qs,
                                       std::vector<Rewrite>& rewrites)
    : m_code(code), m_qs(qs), m_rewrites(rewrites), m_count(qs.size()), m_first(code.m_nICodePos),
      m_targets(qs.size(), false) {
  countUses();
  findLives();
  countJumps();
  m_rewrites.assign(m_count, Rewrite());
}

bool CMachineCode::RewritePlan::isFrameTemporary(const Operand& o) {
  return o.known && !o.symbol.bInDataBlock && isTemporary(o.text.str());
}

// Reads and writes of every temporary of the frame, whether its address is
// taken, and the positions of this function that jumps reach.
void CMachineCode::RewritePlan::countUses() {
  m_temporaries.reserve(m_count);
  for (const Quadruple& q : m_qs) {
    if (isJump(q.op)) {
      const int64_t target = int64_t(q.operand[2].number) - m_first;
      if (target >= 0 && target < static_cast<int64_t>(m_count)) m_targets[static_cast<size_t>(target)] = true;
    }
    Usage* u[3] = {};
    for (int at = 0; at < 3; ++at)
      if (isFrameTemporary(q.operand[at])) u[at] = &m_temporaries[q.operand[at].text.str()];
    if (u[0] && (q.op.equalsText("GETADDR") || (q.op.equalsText("CONV") && q.operand[0].type().equalsText("ARRAY"))))
      u[0]->addressTaken = true;
    for (int i = 0; i < 2; ++i)
      if (u[i]) ++u[i]->reads;
    if (u[2]) {
      if (readsResult(q.op)) ++u[2]->reads;
      if (!q.op.equalsText("PUSH") && !q.op.equalsText("SETRETV") && !q.op.equalsText("SETPVALUE")) ++u[2]->writes;
    }
  }
}

void CMachineCode::RewritePlan::findLives() {
  for (size_t i = 0; i < m_count; ++i) {
    const Quadruple& q = m_qs[i];
    for (int at = 0; at < 3; ++at) {
      if (!isFrameTemporary(q.operand[at])) continue;
      Life& life = m_lives[q.operand[at].text.str()];
      if (life.first == SIZE_MAX) {
        life.first = i;
        life.firstWrites = at == 2 && !readsResult(q.op) && q.operand[0].text.str() != q.operand[2].text.str() &&
                           q.operand[1].text.str() != q.operand[2].text.str();
      }
      life.last = i;
    }
  }
}

void CMachineCode::RewritePlan::countJumps() {
  m_jumpsBefore.assign(m_count + 1, 0);
  m_targetsBefore.assign(m_count + 1, 0);
  for (size_t i = 0; i < m_count; ++i) {
    m_jumpsBefore[i + 1] = m_jumpsBefore[i] + (isJump(m_qs[i].op) ? 1 : 0);
    m_targetsBefore[i + 1] = m_targetsBefore[i] + (m_targets[i] ? 1 : 0);
  }
}

const CMachineCode::RewritePlan::Usage* CMachineCode::RewritePlan::find(const std::string& name) const {
  auto it = m_temporaries.find(name);
  return it == m_temporaries.end() || it->second.addressTaken ? nullptr : &it->second;
}

bool CMachineCode::RewritePlan::passableName(const std::string& name) const {
  const Usage* u = find(name);
  return u && u->reads == 1 && u->writes == 1;
}

bool CMachineCode::RewritePlan::passable(const Operand& o) const { return o.known && passableName(o.text.str()); }

bool CMachineCode::RewritePlan::unread(const Operand& o) const {
  const Usage* u = o.known ? find(o.text.str()) : nullptr;
  return u && u->reads == 0;
}

bool CMachineCode::RewritePlan::lastUseInStraightLife(const std::string& name, size_t k) const {
  const auto it = m_lives.find(name);
  if (it == m_lives.end() || !find(name)) return false;
  const Life& life = it->second;
  return life.firstWrites && life.last == k && m_jumpsBefore[life.last] == m_jumpsBefore[life.first] &&
         m_targetsBefore[life.last + 1] == m_targetsBefore[life.first + 1];
}

size_t CMachineCode::RewritePlan::nextEmitting(size_t k) const {
  while (k < m_count && !isTarget(k) && m_rewrites[k].kind == Rewrite::kText && m_rewrites[k].text.empty()) ++k;
  return k;
}

const CMachineCode::Rewrite* CMachineCode::RewritePlan::rewriteAt(int32_t position) const {
  const int32_t index = position - m_first;
  return index >= 0 && index < static_cast<int32_t>(m_count) ? &m_rewrites[index] : nullptr;
}

bool CMachineCode::generatePendingLines() {
  std::vector<mfc_rep::String> lines;
  lines.swap(m_PendingLines);
  if (lines.empty()) return true;
  std::vector<Quadruple> quadruples(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) readQuadruple(lines[i], quadruples[i]);
  std::vector<Rewrite> rewrites;
  planRewrites(quadruples, rewrites);
  for (size_t i = 0; i < lines.size(); ++i) {
    m_pRewrite = &rewrites[i];
    const bool generated = generateLine(lines[i], &quadruples[i]);
    m_pRewrite = nullptr;
    if (!generated) return false;
  }
  return true;
}

}  // namespace compiler
