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
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/back/machine_code.h"

namespace compiler {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string withoutSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// The bytes of a 32-bit value as template text, lowest first.
std::string hex32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                value >> 24);
  return text;
}

std::string hex8(uint32_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// An instruction with a [EBP + disp32] or [EBX + disp32] operand: the opcode
// bytes, then the ModRM byte of register field `reg`; the displacement is the
// placeholder that follows.
std::string memoryForm(const char* opcode, int reg, int flag) {
  return std::string(opcode) + hex8(0x80 | (reg << 3) | (flag ? 3 : 5));
}

bool isTemporary(const std::string& name) { return startsWith(name, "@temp_"); }

// How far on a rewrite looks for the reader of a temporary (a bound, so that
// a long function is not scanned once per line).
constexpr size_t kReaderDistance = 16;

bool isJump(const mfc_rep::String& op) {
  return op.equalsText("GOTO") || op.equalsText("TRUEGOTO") || op.equalsText("FALSEGOTO");
}

// Operations whose result field is read (and for some also written).
bool readsResult(const mfc_rep::String& op) {
  static const char* const kOps[] = {"INC", "DEC", "P_INC", "P_DEC", "SETPVALUE", "PUSH", "SETRETV"};
  for (const char* o : kOps)
    if (op.equalsText(o)) return true;
  return false;
}

// The integer operations whose second operand may come from memory or be an
// immediate: the template's register form, the opcode of "op eax, [m]" and
// the one of "op eax, imm32".
struct MemoryOperation {
  const char* registerForm;
  const char* memoryOpcode;
  const char* immediateOpcode;
};
const MemoryOperation kMemoryOperations[] = {
    {"03C1", "03", "05"}, {"2BC1", "2B", "2D"}, {"23C1", "23", "25"}, {"0BC1", "0B", "0D"}, {"33C1", "33", "35"},
};

// A conditional jump of condition code `cc` (the low nibble of a setcc or a
// short jcc) to the label of placeholder 3.
std::string nearJump(int cc) { return "0F" + hex8(0x80 | cc) + "#3"; }

int hexValue(const std::string& text, size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16); }

// Where a register-loading piece for operand n begins a text: the piece names
// that load EAX, ECX, EDX or ESI from memory, and ST(0) for the two widths.
enum Carrier { kNoCarrier, kEax, kEdx, kST0Double, kST0Float };

// The trailing store of a rewrite's text into placeholder 3 and the register
// that held the value.
Carrier trailingStore(const std::string& text, size_t* length) {
  static const struct {
    const char* piece;
    Carrier carrier;
  } kStores[] = {{"(MOV_X_EAX)%3", kEax}, {"(MOV_X_EDX)%3", kEdx}, {"(FSTP_X)%3", kST0Double},
                 {"(DFSTP_X)%3", kST0Float}};
  for (const auto& store : kStores)
    if (endsWith(text, store.piece)) {
      *length = strlen(store.piece);
      return store.carrier;
    }
  return kNoCarrier;
}

int placeholderCount(const std::string& text, int n) {
  int count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if ((text[i] == '%' || text[i] == '#') && text[i + 1] == '0' + n) ++count;
  return count;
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
  const size_t n = qs.size();
  const int32_t first = m_nICodePos;
  // Reads and writes of every temporary of the frame, whether its address is
  // taken, and the positions of this function that jumps reach.
  struct Usage {
    int reads = 0;
    int writes = 0;
    bool addressTaken = false;
  };
  std::unordered_map<std::string, Usage> temporaries;
  temporaries.reserve(n);
  std::vector<bool> targets(n, false);
  auto usage = [&](const Operand& o) -> Usage* {
    if (!o.known || o.symbol.bInDataBlock || !isTemporary(o.text.str())) return nullptr;
    return &temporaries[o.text.str()];
  };
  for (const Quadruple& q : qs) {
    if (isJump(q.op)) {
      const int64_t target = int64_t(q.operand[2].number) - first;
      if (target >= 0 && target < static_cast<int64_t>(n)) targets[static_cast<size_t>(target)] = true;
    }
    Usage* u[3] = {usage(q.operand[0]), usage(q.operand[1]), usage(q.operand[2])};
    if (u[0] && (q.op.equalsText("GETADDR") || (q.op.equalsText("CONV") && q.operand[0].type().equalsText("ARRAY"))))
      u[0]->addressTaken = true;
    for (int i = 0; i < 2; ++i)
      if (u[i]) ++u[i]->reads;
    if (u[2]) {
      if (readsResult(q.op)) ++u[2]->reads;
      if (!q.op.equalsText("PUSH") && !q.op.equalsText("SETRETV") && !q.op.equalsText("SETPVALUE")) ++u[2]->writes;
    }
  }
  auto isTarget = [&](size_t index) { return static_cast<bool>(targets[index]); };
  auto find = [&](const std::string& name) -> const Usage* {
    auto it = temporaries.find(name);
    return it == temporaries.end() || it->second.addressTaken ? nullptr : &it->second;
  };
  // A temporary of the frame, its address not taken, that one quadruple
  // writes and one reads.
  auto passableName = [&](const std::string& name) {
    const Usage* u = find(name);
    return u && u->reads == 1 && u->writes == 1;
  };
  auto passable = [&](const Operand& o) { return o.known && passableName(o.text.str()); };
  auto unread = [&](const Operand& o) {
    const Usage* u = o.known ? find(o.text.str()) : nullptr;
    return u && u->reads == 0;
  };

  // Where each temporary lives: its first and last quadruple, and whether
  // the first one only writes it. A temporary first written and then used
  // only in a stretch of code that no jump leaves or enters is read exactly
  // in the order of the quadruples.
  struct Life {
    size_t first = SIZE_MAX;
    size_t last = 0;
    bool firstWrites = false;
  };
  std::unordered_map<std::string, Life> lives;
  for (size_t i = 0; i < n; ++i) {
    const Quadruple& q = qs[i];
    for (int at = 0; at < 3; ++at) {
      if (!usage(q.operand[at])) continue;
      Life& life = lives[q.operand[at].text.str()];
      if (life.first == SIZE_MAX) {
        life.first = i;
        life.firstWrites = at == 2 && !readsResult(q.op) && q.operand[0].text.str() != q.operand[2].text.str() &&
                           q.operand[1].text.str() != q.operand[2].text.str();
      }
      life.last = i;
    }
  }
  std::vector<size_t> jumpsBefore(n + 1, 0), targetsBefore(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    jumpsBefore[i + 1] = jumpsBefore[i] + (isJump(qs[i].op) ? 1 : 0);
    targetsBefore[i + 1] = targetsBefore[i] + (targets[i] ? 1 : 0);
  }
  // The temporary's last use is quadruple `k` of a straight life.
  auto lastUseInStraightLife = [&](const std::string& name, size_t k) {
    const auto it = lives.find(name);
    if (it == lives.end() || !find(name)) return false;
    const Life& life = it->second;
    return life.firstWrites && life.last == k && jumpsBefore[life.last] == jumpsBefore[life.first] &&
           targetsBefore[life.last + 1] == targetsBefore[life.first + 1];
  };

  rewrites.assign(n, Rewrite());
  // The first quadruple from `k` on that emits code: those whose code the
  // pass left out are passed over, up to a jump target.
  auto nextEmitting = [&](size_t k) {
    while (k < n && !isTarget(k) && rewrites[k].kind == Rewrite::kText && rewrites[k].text.empty()) ++k;
    return k;
  };
  for (size_t i = 0; i < n; ++i) plainRewrite(qs[i], rewrites[i]);
  // A FLOAT or DOUBLE call result that takeResultFromST0 will store from
  // ST(0): its fstp as a rewrite, which the register loop below may leave
  // out or make without a pop. The result of a call is no value loaded as
  // it is (a library function may return more bits than the type holds).
  for (size_t i = 1; i < n; ++i) {
    const Quadruple& q = qs[i];
    if (!takesResultFromST0(qs[i - 1], q)) continue;
    Rewrite& r = rewrites[i];
    r.kind = Rewrite::kText;
    r.text = q.operand[2].type().equalsText("FLOAT") ? "(DFSTP_X)%3" : "(FSTP_X)%3";
    r.values[2] = q.values[2];
    r.flags[2] = q.flags[2];
    if (q.operand[2].known) r.names[2] = q.operand[2].text.str();
  }

  // Single quadruples: immediates, memory operands, shorter jumps.
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    if (r.kind != Rewrite::kText) continue;
    const Quadruple& q = qs[i];
    std::string& t = r.text;
    uint32_t constant = 0;
    const bool secondConstant = constantValue(q.operand[1], &constant);
    const bool registerForm = t.size() == 43 && startsWith(t, "(MOV_EAX_X)%1(MOV_ECX_X)%2") &&
                              endsWith(t, "(MOV_X_EAX)%3");
    for (const MemoryOperation& m : kMemoryOperations) {
      if (!registerForm || t.compare(26, 4, m.registerForm) != 0) continue;
      if (secondConstant) {
        t = std::string("(MOV_EAX_X)%1") + m.immediateOpcode + "%2(MOV_X_EAX)%3";
        r.values[1] = constant;
        r.names[1].clear();
      } else {
        t = "(MOV_EAX_X)%1" + memoryForm(m.memoryOpcode, 0, r.flags[1]) + "%2(MOV_X_EAX)%3";
      }
    }
    // A LONG shift by a constant: the count as an immediate (masked to five
    // bits as the processor masks CL).
    if (secondConstant && (t == "(MOV_EAX_X)%1(MOV_ECX_X)%2D3F8(MOV_X_EAX)%3" ||
                           t == "(MOV_EAX_X)%1(MOV_ECX_X)%2D3E0(MOV_X_EAX)%3")) {
      t = "(MOV_EAX_X)%1C1" + t.substr(28, 2) + hex8(constant & 31) + "(MOV_X_EAX)%3";
      r.names[1].clear();
    }
    if (t == "(MOV_EAX_X)%2(IMUL_EAX_X)%1(MOV_X_EAX)%3") {
      uint32_t firstConstant = 0;
      if (secondConstant) {
        t = "(MOV_EAX_X)%169C0%2(MOV_X_EAX)%3";
        r.values[1] = constant;
        r.names[1].clear();
      } else if (constantValue(q.operand[0], &firstConstant)) {
        t = "(MOV_EAX_X)%269C0%1(MOV_X_EAX)%3";
        r.values[0] = firstConstant;
        r.names[0].clear();
      }
    }
    // A pointer plus or minus a constant index: the index's bytes as one
    // immediate (a series element such as Price[0] is then one load).
    const bool pointerFirst = q.operand[0].type().equalsText("POINTER") && q.operand[1].type().equalsText("LONG");
    if ((q.op.equalsText("P_ADD") || q.op.equalsText("P_SUB")) && pointerFirst && startsWith(t, "B9") &&
        t.size() > 10) {
      const uint32_t size = static_cast<uint32_t>(typeSize(q.operand[2].symbol.strInnerType));
      const std::string body = t.substr(10);
      const bool add = q.op.equalsText("P_ADD");
      const bool templateForm = body == (add ? "(MOV_EAX_X)%20FAFC1(MOV_ECX_X)%103C1(MOV_X_EAX)%3"
                                             : "(MOV_EAX_X)%20FAFC1(MOV_ECX_X)%12BC1F7D8(MOV_X_EAX)%3");
      if (templateForm && secondConstant) {
        const uint32_t bytes = constant * size;
        t = "(MOV_EAX_X)%1" + (bytes == 0 ? std::string() : std::string(add ? "05" : "2D") + "%2") + "(MOV_X_EAX)%3";
        r.values[1] = bytes;
        r.names[1].clear();
      }
    }
    // Integer comparisons: cmp with a memory operand or an immediate.
    if (startsWith(t, "(MOV_ECX_X)%1(MOV_EDX_X)%233C03BCA0F9") && t.size() == 53 && endsWith(t, "C0(MOV_X_EAX)%3")) {
      const std::string setcc = t.substr(34, 6);
      if (secondConstant) {
        t = "(MOV_ECX_X)%133C081F9%2" + setcc + "(MOV_X_EAX)%3";
        r.values[1] = constant;
        r.names[1].clear();
      } else {
        t = "(MOV_ECX_X)%133C0" + memoryForm("3B", 1, r.flags[1]) + "%2" + setcc + "(MOV_X_EAX)%3";
      }
    }
    // Floating comparisons: the condition set into EAX instead of two stores
    // around a short jump (the same condition: the jump skipped the store of 0).
    const size_t store1 = t.find("(MOV_X_I)%301000000DFE0F6C4");
    if (store1 != std::string::npos && endsWith(t, "0A(MOV_X_I)%300000000") &&
        t.size() == store1 + 27 + 2 + 2 + 2 + 19) {
      const std::string mask = t.substr(store1 + 27, 2);
      const int cc = hexValue(t, store1 + 29) & 0x0F;
      t = t.substr(0, store1) + "DFE0F6C4" + mask + "0F" + hex8(0x90 | cc) + "C00FB6C0(MOV_X_EAX)%3";
    }
    // Conditional jumps: test and one near jump.
    if (q.op.equalsText("TRUEGOTO") || q.op.equalsText("FALSEGOTO")) {
      for (const char* load : {"(MOV_EAX_X)%1", "(MOV_AX_X)%1", "(MOV_AL_X)%1"}) {
        if (t == std::string(load) + "83F8007405E9#3") t = std::string(load) + "85C00F85#3";
        if (t == std::string(load) + "83F8007505E9#3") t = std::string(load) + "85C00F84#3";
      }
    }
    // A LONG or FIXED constant assigned: one move of the immediate.
    if (t == "(MOV_EAX_X)%1(MOV_X_EAX)%3" && constantValue(q.operand[0], &constant) && !passable(q.operand[2])) {
      t = "(MOV_X_I)%3%1";
      r.values[0] = constant;
      r.names[0].clear();
    }
  }

  // An array's address read only by a pointer addition: the addition takes
  // it itself (the address is fixed: EBX or EBP plus the array's offset), as
  // mov eax, index; lea eax, [base + eax*size + offset].
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    const Quadruple& q = qs[i];
    if (r.kind != Rewrite::kText || !q.key.equalsText("CONV:ARRAY::POINTER") || !passable(q.operand[2]) ||
        r.text != "(MOV_EAX_I)%1(MOV_X_EAX)%3")
      continue;
    const std::string address = q.operand[2].text.str();
    // Its reader, looked for a few lines on.
    size_t at = i + 1;
    while (at < n && at < i + kReaderDistance && qs[at].operand[0].text.str() != address &&
           qs[at].operand[1].text.str() != address)
      ++at;
    if (at >= n || at >= i + kReaderDistance || rewrites[at].kind != Rewrite::kText || !qs[at].op.equalsText("P_ADD"))
      continue;
    const Quadruple& j = qs[at];
    const int pointerAt = j.operand[0].text.str() == address ? 0 : 1;
    const int indexAt = 1 - pointerAt;
    if (!j.operand[indexAt].known || !j.operand[indexAt].type().equalsText("LONG") ||
        !j.operand[pointerAt].type().equalsText("POINTER"))
      continue;
    const uint32_t size = static_cast<uint32_t>(typeSize(j.operand[2].symbol.strInnerType));
    int scale = -1;
    for (int s = 0; s < 4; ++s)
      if (size == (1u << s)) scale = s;
    const int base = r.flags[0] ? 3 : 5;  // EBX or EBP
    uint32_t index = 0;
    const bool constantIndex = constantValue(j.operand[indexAt], &index);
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
    rewrites[at] = fused;
    r.text.clear();
  }

  // Pairs: a comparison, "&&" or "||" read only by the jump right after it.
  for (size_t i = 0; i + 1 < n; ++i) {
    Rewrite& r = rewrites[i];
    Rewrite& next = rewrites[i + 1];
    if (r.kind != Rewrite::kText || next.kind != Rewrite::kText || isTarget(i + 1)) continue;
    const Quadruple& q = qs[i];
    const Quadruple& j = qs[i + 1];
    const bool jumpOnIt = (j.op.equalsText("TRUEGOTO") || j.op.equalsText("FALSEGOTO")) &&
                          j.operand[0].text.str() == q.operand[2].text.str() && passable(q.operand[2]);
    if (jumpOnIt) {
      const bool onTrue = j.op.equalsText("TRUEGOTO");
      const uint32_t label = next.values[2];
      std::string& t = r.text;
      std::string fused;
      // Integer comparison: setcc before the store.
      if (startsWith(t, "(MOV_ECX_X)%133C0") && endsWith(t, "C0(MOV_X_EAX)%3") && t.size() >= 17 + 6 + 15) {
        const size_t setcc = t.size() - 15 - 4;
        if (t.compare(setcc, 3, "0F9") == 0) {
          const int cc = hexValue(t, setcc + 2) & 0x0F;
          fused = "(MOV_ECX_X)%1" + t.substr(17, setcc - 17) + nearJump(onTrue ? cc : cc ^ 1);
        }
      }
      // Floating comparison in the form above.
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
        const bool secondFirst =
            i > 0 && rewrites[i - 1].kind == Rewrite::kText && !q.operand[1].text.isEmpty() &&
            rewrites[i - 1].names[2] == q.operand[1].text.str();
        const std::string a = secondFirst ? "%2" : "%1";
        const std::string b = secondFirst ? "%1" : "%2";
        const int flagB = secondFirst ? r.flags[0] : r.flags[1];
        if (andAnd && !onTrue) fused = "(MOV_EAX_X)" + a + "85C00F84#3(MOV_EAX_X)" + b + "85C00F84#3";
        if (orOr && onTrue) fused = "(MOV_EAX_X)" + a + "85C00F85#3(MOV_EAX_X)" + b + "85C00F85#3";
        if (orOr && !onTrue) fused = "(MOV_EAX_X)" + a + memoryForm("0B", 0, flagB) + b + "0F84#3";
        // Both non-zero: a zero first operand skips the 14 bytes of the second test.
        if (andAnd && onTrue) fused = "(MOV_EAX_X)" + a + "85C0740E(MOV_EAX_X)" + b + "85C00F85#3";
      }
      if (!fused.empty()) {
        r.text = fused;
        r.values[2] = label;
        r.flags[2] = 0;
        r.names[2].clear();
        next.text.clear();
        continue;
      }
    }
  }

  // Stores nobody reads: an assignment to an unread temporary, and a load
  // through a pointer into a temporary that an assignment overwrites before
  // the store through the same pointer reads it.
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    if (r.kind != Rewrite::kText) continue;
    const Quadruple& q = qs[i];
    if (q.op.equalsText("EQU") && unread(q.operand[2])) r.text.clear();
    if (q.op.equalsText("GETPVALUE") && q.operand[2].known && find(q.operand[2].text.str()) &&
        find(q.operand[2].text.str())->reads == 1) {
      // The lines up to the assignment leave the temporary alone, and no
      // jump reaches them or the store.
      const std::string loaded = q.operand[2].text.str();
      size_t j = i + 1;
      auto mentions = [&](const Quadruple& x) {
        for (const Operand& o : x.operand)
          if (o.text.str() == loaded) return true;
        return false;
      };
      auto assigns = [&](const Quadruple& x) {
        return x.op.equalsText("EQU") && x.operand[2].text.str() == loaded;
      };
      while (j < n && j < i + kReaderDistance && !isTarget(j) && !assigns(qs[j]) && !mentions(qs[j])) ++j;
      if (j + 1 < n && !isTarget(j) && !isTarget(j + 1) && qs[j].op.equalsText("EQU") &&
          qs[j].operand[2].text.str() == loaded && qs[j].operand[0].text.str() != loaded &&
          qs[j + 1].op.equalsText("SETPVALUE") && qs[j + 1].operand[0].text.str() == loaded &&
          qs[j + 1].operand[2].text.str() == q.operand[0].text.str())
        r.text.clear();
    }
  }

  // A LONG, FIXED or POINTER constant assigned to a temporary that only the
  // store through a pointer right after reads: the store takes the immediate.
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    const Quadruple& q = qs[i];
    uint32_t constant = 0;
    if (r.kind != Rewrite::kText || !q.op.equalsText("EQU") || !constantValue(q.operand[0], &constant) ||
        (r.text != "(MOV_X_I)%3%1" && r.text != "(MOV_EAX_X)%1(MOV_X_EAX)%3"))
      continue;
    const std::string& name = q.operand[2].text.str();
    const Usage* u = q.operand[2].known ? find(name) : nullptr;
    if (!u || u->reads != 1) continue;
    const size_t k = nextEmitting(i + 1);
    if (k >= n || isTarget(k) || rewrites[k].kind != Rewrite::kText || !qs[k].op.equalsText("SETPVALUE") ||
        qs[k].operand[0].text.str() != name || rewrites[k].text != "(MOV_ESI_P)%3(MOV_EAX_X)%18906")
      continue;
    Rewrite& store = rewrites[k];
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
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    const Quadruple& q = qs[i];
    uint32_t constant = 0;
    if (r.kind != Rewrite::kText || !q.key.equalsText("CONV:LONG::DOUBLE") || r.text != "(FILD_X)%1(FSTP_X)%3" ||
        !constantValue(q.operand[0], &constant) || !q.operand[2].known)
      continue;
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
      if (k >= n || isTarget(k) || rewrites[k].kind != Rewrite::kText || qs[k].operand[0].text.str() != name) break;
      if (qs[k].key.equalsText("SETPVALUE:DOUBLE::POINTER") && rewrites[k].text == "(MOV_ESI_P)%3(FLD_X)%1DD1E") {
        throughPointer = true;
        links.push_back(k);
        break;
      }
      if (!qs[k].key.equalsText("EQU:DOUBLE::DOUBLE") || rewrites[k].text != "(FLD_X)%1(FSTP_X)%3" ||
          !qs[k].operand[2].known)
        break;
      links.push_back(k);
      name = qs[k].operand[2].text.str();
    }
    // A chain that ends in a temporary read otherwise keeps the conversion.
    if (isTemporary(name) && !throughPointer) continue;
    for (size_t link = 0; link + 1 < links.size(); ++link) rewrites[links[link]].text.clear();
    Rewrite* store = &rewrites[links.back()];
    store->text = throughPointer ? "(MOV_ESI_P)%3C706%1C74604%2" : "(MOV_ESI_X)%3C706%1C74604%2";
    for (int at = 0; at < 2; ++at) {
      store->values[at] = words[at];
      store->flags[at] = 0;
      store->names[at].clear();
    }
  }

  // Values passed in a register from one quadruple to the next. The store
  // is left out when the value is a temporary that nothing else reads;
  // otherwise it stays and only the load of the next quadruple goes.
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    if (r.kind != Rewrite::kText || r.names[2].empty()) continue;
    size_t storeLength = 0;
    const Carrier carrier = trailingStore(r.text, &storeLength);
    if (carrier == kNoCarrier) continue;
    const std::string& name = r.names[2];
    const bool dropStore = passableName(name);
    // The next quadruple that emits code, reached from here only.
    const size_t k = nextEmitting(i + 1);
    if (k >= n || isTarget(k)) continue;
    Rewrite& c = rewrites[k];
    const mfc_rep::String& pushed = qs[k].operand[2].type();
    if (c.kind == Rewrite::kNone && qs[k].op.equalsText("PUSH") && carrier == kEax &&
        qs[k].operand[2].text.str() == name &&
        (pushed.equalsText("LONG") || pushed.equalsText("POINTER") || pushed.equalsText("FIXED"))) {
      c.kind = Rewrite::kPushEax;
      if (dropStore) r.text.erase(r.text.size() - storeLength);
      continue;
    }
    // A DOUBLE or FLOAT pushed from ST(0), also across the pushes of integer
    // arguments (through EAX) before it: fstp onto the stack rounds it as the
    // store into the temporary did.
    size_t push = k;
    auto pushesInteger = [&](size_t at) {
      const mfc_rep::String& type = qs[at].operand[2].type();
      return rewrites[at].kind == Rewrite::kNone && qs[at].op.equalsText("PUSH") && qs[at].operand[2].known &&
             qs[at].operand[2].text.str() != name &&
             (type.equalsText("LONG") || type.equalsText("POINTER") || type.equalsText("FIXED") ||
              type.equalsText("CHAR") || type.equalsText("SHORT"));
    };
    if (carrier == kST0Double || carrier == kST0Float)
      while (push + 1 < n && !isTarget(push + 1) && pushesInteger(push)) ++push;
    const mfc_rep::String& pushedST0 = qs[push].operand[2].type();
    if (rewrites[push].kind == Rewrite::kNone && qs[push].op.equalsText("PUSH") &&
        qs[push].operand[2].text.str() == name &&
        ((carrier == kST0Double && pushedST0.equalsText("DOUBLE")) ||
         (carrier == kST0Float && pushedST0.equalsText("FLOAT")))) {
      rewrites[push].kind = Rewrite::kPushST0;
      if (dropStore)
        r.text.erase(r.text.size() - storeLength);
      else
        r.text.replace(r.text.size() - storeLength, storeLength, carrier == kST0Double ? "(FST_X)%3" : "(DFST_X)%3");
      continue;
    }
    if (c.kind != Rewrite::kText) continue;
    int uses = 0;
    for (int m = 1; m <= 3; ++m)
      if (c.names[m - 1] == name) uses += placeholderCount(c.text, m);
    if (uses == 0 || (dropStore && uses != 1)) continue;
    // A temporary that the next quadruple reads once and then overwrites
    // with its own result (a pointer moved on by ADD, say): the store before
    // is dead as well.
    size_t consumerStore = 0;
    const int resultPlaceholders = c.names[2] == name ? placeholderCount(c.text, 3) : 0;
    const bool overwritten = !dropStore && find(name) && resultPlaceholders == 1 && uses == 2 &&
                             !readsResult(qs[k].op) && trailingStore(c.text, &consumerStore) != kNoCarrier;
    // Or it is read here for the last time, as the temporary's code runs.
    const int consumerReads = uses - (readsResult(qs[k].op) ? 0 : resultPlaceholders);
    const bool lastRead = !dropStore && !overwritten && consumerReads == 1 && lastUseInStraightLife(name, k);
    std::string& t = c.text;
    size_t start = 0;
    if (startsWith(t, "B9") && t.size() >= 10 && t.find_first_of("%#(") >= 10) start = 10;
    bool replaced = false;
    for (int at = 1; at <= 3 && !replaced; ++at) {
      if (c.names[at - 1] != name) continue;
      size_t from = start;
      if (carrier == kST0Double || carrier == kST0Float) {
        if (t.compare(from, 11, "(MOV_ESI_P)") == 0 && from + 13 <= t.size() && t[from + 11] == '%' &&
            t[from + 12] != '0' + at)
          from += 13;
        const bool throughEsi = from > 0 && t.compare(from - 13, 11, "(MOV_ESI_P)") == 0;
        const std::string load = std::string(carrier == kST0Double ? "(FLD_X)%" : "(DFLD_X)%") + char('0' + at);
        // A comparison that reads the value from memory: the other operand
        // is loaded on top of it and fcompp compares the two and pops both,
        // as fcomp did.
        const int other = at == 1 ? 2 : 1;
        const std::string first = std::string(carrier == kST0Double ? "(FLD_X)%" : "(DFLD_X)%") + char('0' + other);
        const std::string compare =
            first + (carrier == kST0Double ? "(FCOMP_X)%" : "(DFCOMP_X)%") + char('0' + at);
        if (at != 3 && from == 0 && r.exactInST0 && c.names[other - 1] != name && startsWith(t, compare)) {
          t.replace(0, compare.size(), first + "DED9");
          replaced = true;
          continue;
        }
        if (t.compare(from, load.size(), load) != 0) continue;
        // Rounded as before: a value loaded as it is, or stored again at once
        // with the same width (into a variable, or through the pointer in ESI).
        const std::string rest = t.substr(from + load.size());
        const std::string store = carrier == kST0Double ? "(FSTP_X)%3" : "(DFSTP_X)%3";
        const std::string storeThroughEsi = carrier == kST0Double ? "DD1E" : "D91E";
        const bool storedAtOnce = (from == 0 && rest == store) || (throughEsi && rest == storeThroughEsi);
        if (!r.exactInST0 && !storedAtOnce) continue;
        t.erase(from, load.size());
        // What it leaves in ST(0) is now the value carried in, no longer one
        // loaded as it is.
        c.exactInST0 = c.exactInST0 && r.exactInST0;
        replaced = true;
        continue;
      }
      static const struct {
        const char* piece;
        const char* fromEax;
        const char* fromEdx;
      } kLoads[] = {{"(MOV_EAX_X)%", "", "8BC2"},
                    {"(MOV_ECX_X)%", "8BC8", "8BCA"},
                    {"(MOV_EDX_X)%", "8BD0", ""},
                    {"(MOV_ESI_P)%", "8BF0", "8BF2"}};
      // A load through a pointer in EAX needs no ESI: [eax] in its place.
      if (carrier == kEax && qs[k].op.equalsText("GETPVALUE") && from == 0) {
        const std::string load = std::string("(MOV_ESI_P)%") + char('0' + at);
        for (const char* through : {"8B06", "668B06", "8A06", "DD06", "D906"}) {
          if (t.compare(0, load.size() + strlen(through), load + through) != 0) continue;
          std::string direct = through;
          direct.replace(direct.size() - 2, 2, "00");
          t.replace(0, load.size() + strlen(through), direct);
          replaced = true;
          break;
        }
      }
      for (const auto& l : kLoads) {
        if (replaced) break;
        const std::string load = std::string(l.piece) + char('0' + at);
        if (t.compare(from, load.size(), load) != 0) continue;
        t.replace(from, load.size(), carrier == kEax ? l.fromEax : l.fromEdx);
        replaced = true;
      }
      // The value as the second operand that an integer operation takes
      // from memory: with it in EAX the operation reads the first operand
      // from memory instead (a subtraction through ECX); with it in EDX the
      // operation takes EDX.
      if (!replaced && at == 2 && from == 0) {
        for (const MemoryOperation& m : kMemoryOperations) {
          const std::string head = std::string("(MOV_EAX_X)%1") + m.memoryOpcode;
          if (t.size() < head.size() + 4 || t.compare(0, head.size(), head) != 0 ||
              t.compare(head.size() + 2, 2, "%2") != 0)
            continue;
          const std::string modrm = t.substr(head.size(), 2);
          if (modrm != "85" && modrm != "83") continue;
          std::string direct;
          if (carrier == kEdx)
            direct = head + "C2";
          else if (std::strcmp(m.memoryOpcode, "2B") == 0)
            direct = "8BC8(MOV_EAX_X)%12BC1";
          else
            direct = memoryForm(m.memoryOpcode, 0, c.flags[0]) + "%1";
          t.replace(0, head.size() + 4, direct);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) continue;
    if (dropStore || overwritten || lastRead) {
      r.text.erase(r.text.size() - storeLength);
    } else if (carrier == kST0Double || carrier == kST0Float) {
      // The value stays in ST(0): stored without a pop.
      r.text.replace(r.text.size() - storeLength, storeLength, carrier == kST0Double ? "(FST_X)%3" : "(DFST_X)%3");
    }
  }

  // A DOUBLE loaded as it is and compared with a value loaded after it: it
  // stays in ST(0) across the integer quadruples between, the other value is
  // loaded on top of it, and fcompp compares the two (after fxch where the
  // loaded one is the first operand), as the compare with the reloaded value
  // did. Only across quadruples that touch no x87 register and call nothing.
  auto integerOnly = [&](const Quadruple& x) {
    const bool pointerStep = x.op.equalsText("P_ADD") || x.op.equalsText("P_SUB");
    const bool integerOp = x.op.equalsText("ADD") || x.op.equalsText("SUB") || x.op.equalsText("EQU") ||
                           x.op.equalsText("CONV");
    if (!pointerStep && !integerOp) return false;
    for (const Operand& o : x.operand) {
      const mfc_rep::String& type = o.type();
      if (!o.text.isEmpty() && !type.equalsText("LONG") && !type.equalsText("POINTER") &&
          !(pointerStep && o.known && type.equalsText("ARRAY")))
        return false;
    }
    return true;
  };
  for (size_t at = 0; at < n; ++at) {
    Rewrite& c = rewrites[at];
    if (c.kind != Rewrite::kText || isTarget(at)) continue;
    std::string& t = c.text;
    // ST(0) holds the other value as the comparison begins; the one named
    // by placeholder m is read from memory.
    int m = 0;
    bool swap = false;
    if (t.size() > 13 && startsWith(t, "(FLD_X)%") && t.compare(9, 4, "DED9") == 0) {
      m = t[8] - '0';
      swap = true;
    } else if (t.size() > 11 && startsWith(t, "(FCOMP_X)%")) {
      m = t[10] - '0';
    }
    if (m < 1 || m > 2 || c.names[m - 1].empty() || c.names[2 - m].empty()) continue;
    const std::string& name = c.names[m - 1];
    if (!passableName(name) || c.names[2 - m] == name) continue;
    // The quadruple that loads the other value, then integer quadruples back
    // to the one that stores the value compared from memory.
    size_t j = at;
    while (j > 0 && !isTarget(j) && rewrites[j - 1].kind == Rewrite::kText && rewrites[j - 1].text.empty()) --j;
    if (j == 0 || isTarget(j)) continue;
    --j;
    const std::string& load = rewrites[j].text;
    if (rewrites[j].kind != Rewrite::kText || (load != "DD00" && load != "(FLD_X)%1" && load != "(MOV_ESI_P)%1DD06"))
      continue;
    size_t i = j;
    bool clear = true;
    while (i > 0 && clear) {
      if (isTarget(i)) clear = false;
      --i;
      if (!clear || rewrites[i].kind != Rewrite::kText) {
        clear = false;
        break;
      }
      if (rewrites[i].names[2] == name) break;
      if (!rewrites[i].text.empty() && !integerOnly(qs[i])) clear = false;
    }
    Rewrite& r = rewrites[i];
    size_t storeLength = 0;
    if (!clear || r.names[2] != name || !r.exactInST0 || trailingStore(r.text, &storeLength) != kST0Double ||
        !endsWith(r.text, "(FSTP_X)%3") || i + kReaderDistance < at)
      continue;
    r.text.erase(r.text.size() - storeLength);
    const size_t piece = swap ? 13 : 11;
    t.replace(0, piece, swap ? "D9C9DED9" : "DED9");
  }

  // Jumps: through chains of unconditional jumps, and none to the next code.
  auto rewriteAt = [&](int32_t position) -> const Rewrite* {
    const int32_t index = position - first;
    return index >= 0 && index < static_cast<int32_t>(n) ? &rewrites[index] : nullptr;
  };
  for (size_t i = 0; i < n; ++i) {
    Rewrite& r = rewrites[i];
    if (r.kind != Rewrite::kText || r.text.find("#3") == std::string::npos) continue;
    int32_t label = static_cast<int32_t>(r.values[2]);
    for (int steps = 0; steps < 64; ++steps) {
      const Rewrite* target = rewriteAt(label);
      if (!target || target->kind != Rewrite::kText || target->text != "E9#3") break;
      const int32_t further = static_cast<int32_t>(target->values[2]);
      if (further == label) break;
      label = further;
    }
    r.values[2] = static_cast<uint32_t>(label);
    if (r.text == "E9#3" && label > first + static_cast<int32_t>(i)) {
      bool fallsThrough = true;
      for (int32_t p = first + static_cast<int32_t>(i) + 1; p < label && fallsThrough; ++p) {
        const Rewrite* between = rewriteAt(p);
        fallsThrough = between && between->kind == Rewrite::kText && between->text.empty();
      }
      if (fallsThrough) r.text.clear();
    }
  }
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
