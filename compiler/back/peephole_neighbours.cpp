// The peephole pass's rewrites across neighbouring quadruples: an array's
// address folded into the lea of the pointer addition that reads it, a
// comparison fused with the jump that reads it, a load through a pointer
// whose value is overwritten before it is read, constants stored through a
// pointer as immediates (a LONG constant converted to DOUBLE as the two
// words of the double), and jumps through chains of jumps.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/loaded_symbols.h"
#include "compiler/back/peephole_plan.h"

namespace compiler {

using namespace peephole;

namespace {

// A conditional jump of condition code `cc` (the low nibble of a setcc or a
// short jcc) to the label of placeholder 3.
std::string nearJump(int cc) { return "0F" + hex8(0x80 | cc) + "#3"; }

}  // namespace

// An array's address read only by a pointer addition: the addition takes it
// itself (the address is fixed: EBX or EBP plus the array's offset), as
// mov eax, index; lea eax, [base + eax*size + offset].
void CMachineCode::RewritePlan::arrayAddressInLea(size_t i) {
  Rewrite& r = m_rewrites[i];
  const Quadruple& q = m_qs[i];
  if (r.kind != Rewrite::kText || !q.key.equalsText("CONV:ARRAY::POINTER") || !passable(q.operand[2]) ||
      r.text != "(MOV_EAX_I)%1(MOV_X_EAX)%3")
    return;
  const std::string address = q.operand[2].text.str();
  // Its reader, looked for a few lines on.
  size_t at = i + 1;
  while (at < m_count && at < i + kReaderDistance && m_qs[at].operand[0].text.str() != address &&
         m_qs[at].operand[1].text.str() != address)
    ++at;
  if (at >= m_count || at >= i + kReaderDistance || m_rewrites[at].kind != Rewrite::kText ||
      !m_qs[at].op.equalsText("P_ADD"))
    return;
  const Quadruple& j = m_qs[at];
  const int pointerAt = j.operand[0].text.str() == address ? 0 : 1;
  const int indexAt = 1 - pointerAt;
  if (!j.operand[indexAt].known || !j.operand[indexAt].type().equalsText("LONG") ||
      !j.operand[pointerAt].type().equalsText("POINTER"))
    return;
  const uint32_t size = static_cast<uint32_t>(typeSize(j.operand[2].symbol.strInnerType));
  int scale = -1;
  for (int s = 0; s < 4; ++s)
    if (size == (1u << s)) scale = s;
  const int base = r.flags[0] ? 3 : 5;  // EBX or EBP
  uint32_t index = 0;
  const bool constantIndex = m_code.constantValue(j.operand[indexAt], &index);
  std::string text = constantIndex ? "B8%2" : "(MOV_EAX_X)%2";
  if (scale < 0) text += "69C0" + hex32(size);
  text += "8D84" + hex8(((scale < 0 ? 0 : scale) << 6) | base) + "%1(MOV_X_EAX)%3";
  Rewrite fused;
  fused.kind = Rewrite::kText;
  fused.text = text;
  fused.values[0] = r.values[0];
  fused.values[1] = constantIndex ? index : j.values[indexAt];
  fused.flags[1] = j.flags[indexAt];
  if (!constantIndex) fused.names[1] = j.operand[indexAt].text.str();
  fused.values[2] = j.values[2];
  fused.flags[2] = j.flags[2];
  fused.names[2] = j.operand[2].text.str();
  m_rewrites[at] = fused;
  r.text.clear();
}

// A comparison, "&&" or "||" read only by the jump right after it: the jump
// takes the processor's flags, and the jump's own code goes.
void CMachineCode::RewritePlan::comparisonIntoJump(size_t i) {
  if (i + 1 >= m_count) return;
  Rewrite& r = m_rewrites[i];
  Rewrite& next = m_rewrites[i + 1];
  if (r.kind != Rewrite::kText || next.kind != Rewrite::kText || isTarget(i + 1)) return;
  const Quadruple& q = m_qs[i];
  const Quadruple& j = m_qs[i + 1];
  const bool jumpOnIt = (j.op.equalsText("TRUEGOTO") || j.op.equalsText("FALSEGOTO")) &&
                        j.operand[0].text.str() == q.operand[2].text.str() && passable(q.operand[2]);
  if (!jumpOnIt) return;
  const std::string fused = fusedJump(i, j.op.equalsText("TRUEGOTO"));
  if (fused.empty()) return;
  r.text = fused;
  r.values[2] = next.values[2];
  r.flags[2] = 0;
  r.names[2].clear();
  next.text.clear();
}

// The text of comparison `i` that jumps to placeholder 3 when its result is
// `onTrue`; "" for a text of no form below.
std::string CMachineCode::RewritePlan::fusedJump(size_t i, bool onTrue) const {
  const Rewrite& r = m_rewrites[i];
  const std::string& t = r.text;
  std::string fused;
  // Integer comparison: setcc before the store.
  if (startsWith(t, "(MOV_ECX_X)%133C0") && endsWith(t, "C0(MOV_X_EAX)%3") && t.size() >= 17 + 6 + 15) {
    const size_t setcc = t.size() - 15 - 4;
    if (t.compare(setcc, 3, "0F9") == 0) {
      const int cc = hexValue(t, setcc + 2) & 0x0F;
      fused = "(MOV_ECX_X)%1" + t.substr(17, setcc - 17) + nearJump(onTrue ? cc : cc ^ 1);
    }
  }
  // Floating comparison in the form of floatingComparison.
  const size_t test = t.find("DFE0F6C4");
  if (fused.empty() && test != std::string::npos && endsWith(t, "C00FB6C0(MOV_X_EAX)%3") &&
      t.size() == test + 8 + 2 + 4 + 21) {
    const int cc = hexValue(t, test + 12) & 0x0F;
    fused = t.substr(0, test + 10) + nearJump(onTrue ? cc : cc ^ 1);
  }
  // "&&" and "||": each operand tested, the one computed last first.
  const bool andAnd = t == "(MOV_EDX_X)%1(MOV_ECX_X)%233C03BC21BD223D10F95C0(MOV_X_EAX)%3";
  const bool orOr = t == "(MOV_EDX_X)%1(MOV_ECX_X)%233C00BD10F95C0(MOV_X_EAX)%3";
  if (andAnd || orOr) {
    const Quadruple& q = m_qs[i];
    const bool secondFirst = i > 0 && m_rewrites[i - 1].kind == Rewrite::kText && !q.operand[1].text.isEmpty() &&
                             m_rewrites[i - 1].names[2] == q.operand[1].text.str();
    const std::string a = secondFirst ? "%2" : "%1";
    const std::string b = secondFirst ? "%1" : "%2";
    const int flagB = secondFirst ? r.flags[0] : r.flags[1];
    if (andAnd && !onTrue) fused = "(MOV_EAX_X)" + a + "85C00F84#3(MOV_EAX_X)" + b + "85C00F84#3";
    if (orOr && onTrue) fused = "(MOV_EAX_X)" + a + "85C00F85#3(MOV_EAX_X)" + b + "85C00F85#3";
    if (orOr && !onTrue) fused = "(MOV_EAX_X)" + a + memoryForm("0B", 0, flagB) + b + "0F84#3";
    // Both non-zero: a zero first operand skips the 14 bytes of the second test.
    if (andAnd && onTrue) fused = "(MOV_EAX_X)" + a + "85C0740E(MOV_EAX_X)" + b + "85C00F85#3";
  }
  return fused;
}

// A load through a pointer into a temporary that an assignment overwrites
// before the store through the same pointer reads it.
void CMachineCode::RewritePlan::deadLoadThroughPointer(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText) return;
  const Quadruple& q = m_qs[i];
  if (!q.op.equalsText("GETPVALUE") || !q.operand[2].known || !find(q.operand[2].text.str()) ||
      find(q.operand[2].text.str())->reads != 1)
    return;
  // The lines up to the assignment (the first line that names the
  // temporary) leave it alone, and no jump reaches them or the store.
  const std::string loaded = q.operand[2].text.str();
  auto mentions = [&loaded](const Quadruple& x) {
    for (const Operand& o : x.operand)
      if (o.text.str() == loaded) return true;
    return false;
  };
  size_t j = i + 1;
  while (j < m_count && j < i + kReaderDistance && !isTarget(j) && !mentions(m_qs[j])) ++j;
  if (j + 1 < m_count && !isTarget(j) && !isTarget(j + 1) && m_qs[j].op.equalsText("EQU") &&
      m_qs[j].operand[2].text.str() == loaded && m_qs[j].operand[0].text.str() != loaded &&
      m_qs[j + 1].op.equalsText("SETPVALUE") && m_qs[j + 1].operand[0].text.str() == loaded &&
      m_qs[j + 1].operand[2].text.str() == q.operand[0].text.str())
    r.text.clear();
}

// A LONG, FIXED or POINTER constant assigned to a temporary that only the
// store through a pointer right after reads: the store takes the immediate.
void CMachineCode::RewritePlan::constantThroughPointer(size_t i) {
  Rewrite& r = m_rewrites[i];
  const Quadruple& q = m_qs[i];
  uint32_t constant = 0;
  if (r.kind != Rewrite::kText || !q.op.equalsText("EQU") || !m_code.constantValue(q.operand[0], &constant) ||
      (r.text != "(MOV_X_I)%3%1" && r.text != "(MOV_EAX_X)%1(MOV_X_EAX)%3"))
    return;
  const std::string& name = q.operand[2].text.str();
  const Usage* u = q.operand[2].known ? find(name) : nullptr;
  if (!u || u->reads != 1) return;
  const size_t k = nextEmitting(i + 1);
  if (k >= m_count || isTarget(k) || m_rewrites[k].kind != Rewrite::kText || !m_qs[k].op.equalsText("SETPVALUE") ||
      m_qs[k].operand[0].text.str() != name || m_rewrites[k].text != "(MOV_ESI_P)%3(MOV_EAX_X)%18906")
    return;
  Rewrite& store = m_rewrites[k];
  store.text = "(MOV_ESI_P)%3C706%1";
  store.values[0] = constant;
  store.flags[0] = 0;
  store.names[0].clear();
  r.text.clear();
}

// A LONG constant converted to DOUBLE: every 32-bit integer is exact as a
// double, so its two words are known here and are stored as immediates
// through ESI, into the variable converted into, or, through a chain of
// temporaries each read only by the assignment right after it, into the
// variable or the pointer target that the chain ends in.
void CMachineCode::RewritePlan::constantConvertedToDouble(size_t i) {
  Rewrite& r = m_rewrites[i];
  const Quadruple& q = m_qs[i];
  uint32_t constant = 0;
  if (r.kind != Rewrite::kText || !q.key.equalsText("CONV:LONG::DOUBLE") || r.text != "(FILD_X)%1(FSTP_X)%3" ||
      !m_code.constantValue(q.operand[0], &constant) || !q.operand[2].known)
    return;
  const double converted = static_cast<int32_t>(constant);
  uint32_t words[2];
  memcpy(words, &converted, 8);
  bool throughPointer = false;
  // The links of the chain, the conversion first.
  std::vector<size_t> links = {i};
  std::string name = q.operand[2].text.str();
  while (isTemporary(name)) {
    const Usage* u = find(name);
    if (!u || u->reads != 1) break;
    const size_t k = nextEmitting(links.back() + 1);
    if (k >= m_count || isTarget(k) || m_rewrites[k].kind != Rewrite::kText || m_qs[k].operand[0].text.str() != name)
      break;
    if (m_qs[k].key.equalsText("SETPVALUE:DOUBLE::POINTER") && m_rewrites[k].text == "(MOV_ESI_P)%3(FLD_X)%1DD1E") {
      throughPointer = true;
      links.push_back(k);
      break;
    }
    if (!m_qs[k].key.equalsText("EQU:DOUBLE::DOUBLE") || m_rewrites[k].text != "(FLD_X)%1(FSTP_X)%3" ||
        !m_qs[k].operand[2].known)
      break;
    links.push_back(k);
    name = m_qs[k].operand[2].text.str();
  }
  // A chain that ends in a temporary read otherwise keeps the conversion.
  if (isTemporary(name) && !throughPointer) return;
  for (size_t link = 0; link + 1 < links.size(); ++link) m_rewrites[links[link]].text.clear();
  Rewrite* store = &m_rewrites[links.back()];
  store->text = throughPointer ? "(MOV_ESI_P)%3C706%1C74604%2" : "(MOV_ESI_X)%3C706%1C74604%2";
  for (int at = 0; at < 2; ++at) {
    store->values[at] = words[at];
    store->flags[at] = 0;
    store->names[at].clear();
  }
}

// Jumps: through chains of unconditional jumps, and none to the next code.
void CMachineCode::RewritePlan::jumpChain(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText || r.text.find("#3") == std::string::npos) return;
  int32_t label = static_cast<int32_t>(r.values[2]);
  for (int steps = 0; steps < 64; ++steps) {
    const Rewrite* target = rewriteAt(label);
    if (!target || target->kind != Rewrite::kText || target->text != "E9#3") break;
    const int32_t further = static_cast<int32_t>(target->values[2]);
    if (further == label) break;
    label = further;
  }
  r.values[2] = static_cast<uint32_t>(label);
  if (r.text == "E9#3" && label > m_first + static_cast<int32_t>(i)) {
    bool fallsThrough = true;
    for (int32_t p = m_first + static_cast<int32_t>(i) + 1; p < label && fallsThrough; ++p) {
      const Rewrite* between = rewriteAt(p);
      fallsThrough = between && between->kind == Rewrite::kText && between->text.empty();
    }
    if (fallsThrough) r.text.clear();
  }
}

}  // namespace compiler
