// The peephole pass's work on one function (what the pass does is described
// in peephole.cpp): the facts it gathers once about the function's
// temporaries and jumps, and the rewrites, one member function each. A
// rewrite looks at one quadruple; RewritePlan::run runs each rewrite over the
// whole function, first quadruple to last, before the next one in the fixed
// order of its table, so a later rewrite works on what the earlier ones made.
// The facts are gathered before any rewrite and never change. Included by the
// pass's own files only (peephole*.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/back/machine_code.h"

namespace compiler {
namespace peephole {

inline bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

inline bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bytes of a 32-bit value as template text, lowest first.
inline std::string hex32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                value >> 24);
  return text;
}

inline std::string hex8(uint32_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// The byte of template text at `at` (two hex digits).
inline int hexValue(const std::string& text, size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16); }

// An instruction with a [EBP + disp32] or [EBX + disp32] operand: the opcode
// bytes, then the ModRM byte of register field `reg`; the displacement is the
// placeholder that follows.
inline std::string memoryForm(const char* opcode, int reg, int flag) {
  return std::string(opcode) + hex8(0x80 | (reg << 3) | (flag ? 3 : 5));
}

inline bool isTemporary(const std::string& name) { return startsWith(name, "@temp_"); }

inline bool isJump(const mfc_rep::String& op) {
  return op.equalsText("GOTO") || op.equalsText("TRUEGOTO") || op.equalsText("FALSEGOTO");
}

// Operations whose result field is read (and for some also written).
inline bool readsResult(const mfc_rep::String& op) {
  static const char* const kOps[] = {"INC", "DEC", "P_INC", "P_DEC", "SETPVALUE", "PUSH", "SETRETV"};
  for (const char* o : kOps)
    if (op.equalsText(o)) return true;
  return false;
}

// How far on a rewrite looks for the reader of a temporary (a bound, so that
// a long function is not scanned once per line).
constexpr size_t kReaderDistance = 16;

// The integer operations whose second operand may come from memory or be an
// immediate: the template's register form, the opcode of "op eax, [m]" and
// the one of "op eax, imm32".
struct MemoryOperation {
  const char* registerForm;
  const char* memoryOpcode;
  const char* immediateOpcode;
};
inline constexpr MemoryOperation kMemoryOperations[] = {
    {"03C1", "03", "05"}, {"2BC1", "2B", "2D"}, {"23C1", "23", "25"}, {"0BC1", "0B", "0D"}, {"33C1", "33", "35"},
};

}  // namespace peephole

class CMachineCode::RewritePlan {
 public:
  // Gathers the facts of the function's quadruples `qs` and makes `rewrites`
  // one kNone rewrite per quadruple. `code` gives the data block and the
  // template tables; both vectors must outlive the plan.
  RewritePlan(const CMachineCode& code, const std::vector<Quadruple>& qs, std::vector<Rewrite>& rewrites);
  RewritePlan(const RewritePlan&) = delete;
  RewritePlan& operator=(const RewritePlan&) = delete;

  // Every rewrite over the whole function, in the order of the table.
  void run();

 private:
  // Reads and writes of one temporary of the frame, and whether its address
  // is taken.
  struct Usage {
    int reads = 0;
    int writes = 0;
    bool addressTaken = false;
  };
  // Where a temporary lives: its first and last quadruple, and whether the
  // first one only writes it.
  struct Life {
    size_t first = SIZE_MAX;
    size_t last = 0;
    bool firstWrites = false;
  };
  using Step = void (RewritePlan::*)(size_t);

  // The facts, gathered by the constructor (peephole.cpp).
  void countUses();
  void findLives();
  void countJumps();
  // A temporary of the frame (not of the data block).
  static bool isFrameTemporary(const Operand& o);
  bool isTarget(size_t index) const { return m_targets[index]; }
  // The usage of a temporary whose address is not taken; null for any other name.
  const Usage* find(const std::string& name) const;
  // A temporary of the frame, its address not taken, that one quadruple
  // writes and one reads.
  bool passableName(const std::string& name) const;
  bool passable(const Operand& o) const;
  // A temporary of the frame, its address not taken, that nothing reads.
  bool unread(const Operand& o) const;
  // The temporary's last use is quadruple `k` of a straight life: first
  // written, then used only in a stretch of code that no jump leaves or
  // enters, so it is read exactly in the order of the quadruples.
  bool lastUseInStraightLife(const std::string& name, size_t k) const;
  // The first quadruple from `k` on that emits code: those whose code the
  // pass left out are passed over, up to a jump target.
  size_t nextEmitting(size_t k) const;
  // The rewrite of the quadruple at an intermediate-code position of this
  // function; null outside it.
  const Rewrite* rewriteAt(int32_t position) const;

  // The rewrites, in the order of the table in run(). One quadruple at a
  // time (peephole_quadruple.cpp):
  void templateText(size_t i);
  void memoryOperand(size_t i);
  void shiftByConstant(size_t i);
  void multiplyByConstant(size_t i);
  void constantIndex(size_t i);
  void integerComparison(size_t i);
  void floatingComparison(size_t i);
  void conditionalJump(size_t i);
  void constantAssignment(size_t i);
  void unreadAssignment(size_t i);
  // Across neighbouring quadruples (peephole_neighbours.cpp):
  void arrayAddressInLea(size_t i);
  void comparisonIntoJump(size_t i);
  void deadLoadThroughPointer(size_t i);
  void constantThroughPointer(size_t i);
  void constantConvertedToDouble(size_t i);
  void jumpChain(size_t i);
  // Values kept in registers (peephole_registers.cpp):
  void callResultFromST0(size_t i);
  void carriedInRegister(size_t i);
  void doubleKeptForComparison(size_t i);

  // Parts of the rewrites above.
  std::string fusedJump(size_t i, bool onTrue) const;
  enum Carrier { kNoCarrier, kEax, kEdx, kST0Double, kST0Float };
  static Carrier trailingStore(const std::string& text, size_t* length);
  // A value that quadruple `from` stores from a register into `name` at the
  // end of its text (the store `storeLength` long).
  struct Carried {
    size_t from;
    Carrier carrier;
    size_t storeLength;
    const std::string& name;
    bool dropStore;  // nothing else reads the temporary
  };
  bool pushedFromEax(const Carried& v, size_t k);
  bool pushedFromST0(const Carried& v, size_t k);
  bool pushesInteger(size_t at, const std::string& name) const;
  void takenByNext(const Carried& v, size_t k);
  bool loadFromST0(const Carried& v, Rewrite& c, int at, size_t start);
  bool loadFromRegister(const Carried& v, size_t k, int at, size_t from);
  static bool integerOnly(const Quadruple& x);

  const CMachineCode& m_code;
  const std::vector<Quadruple>& m_qs;
  std::vector<Rewrite>& m_rewrites;
  const size_t m_count;
  const int32_t m_first;  // the intermediate-code position of the first quadruple
  std::unordered_map<std::string, Usage> m_temporaries;
  std::vector<bool> m_targets;  // the quadruples that jumps of this function reach
  std::unordered_map<std::string, Life> m_lives;
  // Jumps and jump targets before each quadruple (and after the last).
  std::vector<size_t> m_jumpsBefore, m_targetsBefore;
};

}  // namespace compiler
