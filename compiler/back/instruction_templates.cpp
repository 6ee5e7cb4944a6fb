// The literal texts of both template tables and the expansion of piece names.
// Every byte that code generation emits for an ordinary quadruple comes from
// here; nothing here writes code.
#include "compiler/back/instruction_templates.h"

#include <initializer_list>
#include <string>

#include "compiler/back/host_callbacks.h"

namespace compiler {

namespace {

struct Piece {
  const char* name;
  const char* ebp;  // [ebp + disp32]: ModRM r/m 101
  const char* ebx;  // [ebx + disp32]: ModRM r/m 011
};

// X a memory operand, P a pointer variable that is loaded, I an immediate added
// to the base register; "DF" names are the FLOAT forms, "F" names the DOUBLE
// forms.
const Piece kPieces[] = {
    {"MOV_X_EAX", "8985", "8983"},          // mov [d], eax
    {"MOV_X_EDX", "8995", "8993"},          // mov [d], edx
    {"MOV_EAX_X", "8B85", "8B83"},          // mov eax, [d]
    {"MOV_ECX_X", "8B8D", "8B8B"},          // mov ecx, [d]
    {"MOV_EDX_X", "8B95", "8B93"},          // mov edx, [d]
    {"IMUL_EAX_X", "0FAF85", "0FAF83"},     // imul eax, [d]
    {"IDIV_EAX_X", "99F7BD", "99F7BB"},     // cdq; idiv dword [d]
    {"INC_X", "FF85", "FF83"},              // inc dword [d]
    {"DEC_X", "FF8D", "FF8B"},              // dec dword [d]
    {"CMP_X_0", "83BD", "83BB"},            // cmp dword [d], imm8
    {"FLD_X", "DD85", "DD83"},              // fld qword [d]
    {"FILD_X", "DB85", "DB83"},             // fild dword [d]
    {"FSTP_X", "DD9D", "DD9B"},             // fstp qword [d]
    {"FISTP_X", "DB9D", "DB9B"},            // fistp dword [d]
    {"FST_X", "DD95", "DD93"},              // fst qword [d]
    {"FCOMP_X", "DC9D", "DC9B"},            // fcomp qword [d]
    {"FADD_X", "DC85", "DC83"},             // fadd qword [d]
    {"FSUB_X", "DCA5", "DCA3"},             // fsub qword [d]
    {"FMUL_X", "DC8D", "DC8B"},             // fmul qword [d]
    {"FDIV_X", "DCB5", "DCB3"},             // fdiv qword [d]
    {"DFCOMP_X", "D89D", "D89B"},           // fcomp dword [d]
    {"DFADD_X", "D885", "D883"},            // fadd dword [d]
    {"DFSUB_X", "D8A5", "D8A3"},            // fsub dword [d]
    {"DFMUL_X", "D88D", "D88B"},            // fmul dword [d]
    {"DFDIV_X", "D8B5", "D8B3"},            // fdiv dword [d]
    {"MOV_X_I", "C785", "C783"},            // mov dword [d], imm32
    {"MOV_ESI_P", "8BB5", "8BB3"},          // mov esi, [d]
    {"MOV_ESI_X", "8BF5 81C6", "8BF3 81C6"},  // mov esi, base; add esi, imm32
    {"MOV_EDI_P", "8BBD", "8BBB"},          // mov edi, [d]
    {"MOV_EDI_X", "8BFD 81C7", "8BFB 81C7"},  // mov edi, base; add edi, imm32
    {"MOV_EAX_I", "8BC5 05", "8BC3 05"},    // mov eax, base; add eax, imm32
    {"DFLD_X", "D985", "D983"},             // fld dword [d]
    {"DFSTP_X", "D99D", "D99B"},            // fstp dword [d]
    {"DFST_X", "D995", "D993"},             // fst dword [d]
    {"MOV_AL_X", "33C0 8A85", "33C0 8A83"},      // xor eax, eax; mov al, [d]
    {"MOV_X_AL", "8885", "8883"},                // mov [d], al
    {"MOV_AX_X", "33C0 668B85", "33C0 668B83"},  // xor eax, eax; mov ax, [d]
    {"MOV_X_AX", "668985", "668983"},            // mov [d], ax
    {"CALL_X", "FF95", "FF93"},                  // call [d]
    {"MOVQ_XMM0_X", "F30F7E85", "F30F7E83"},     // movq xmm0, qword [d]
    {"MOVQ_X_XMM0", "660FD685", "660FD683"},     // movq qword [d], xmm0
};

class TableWriter {
 public:
  explicit TableWriter(CodeTemplateTable& table) : m_table(table) {}

  void add(const char* key, const char* text) { m_table[key] = text; }
  // One text for several keys.
  void add(std::initializer_list<const char*> keys, const char* text) {
    for (const char* key : keys) m_table[key] = text;
  }
  // Keys "op:t1:t2:r" for each operation word with the same type suffix.
  void addOps(std::initializer_list<const char*> ops, const char* suffix, const char* text) {
    for (const char* op : ops) m_table[std::string(op) + suffix] = text;
  }

 private:
  CodeTemplateTable& m_table;
};

// LONG texts; the same texts serve the POINTER and FIXED keys of the integer
// family.
const char* const kEquLong = "(MOV_EAX_X)%1 (MOV_X_EAX)%3";
const char* const kAddLong = "(MOV_EAX_X)%1 (MOV_ECX_X)%2 03C1 (MOV_X_EAX)%3";
const char* const kSubLong = "(MOV_EAX_X)%1 (MOV_ECX_X)%2 2BC1 (MOV_X_EAX)%3";
const char* const kModLong = "(MOV_EAX_X)%1 (IDIV_EAX_X)%2 (MOV_X_EDX)%3";
const char* const kAndLong = "(MOV_EAX_X)%1 (MOV_ECX_X)%2 23C1 (MOV_X_EAX)%3";
const char* const kOrLong = "(MOV_EAX_X)%1 (MOV_ECX_X)%2 0BC1 (MOV_X_EAX)%3";
const char* const kXorLong = "(MOV_EAX_X)%1 (MOV_ECX_X)%2 33C1 (MOV_X_EAX)%3";
const char* const kAndAndLong = "(MOV_EDX_X)%1 (MOV_ECX_X)%2 33C0 3BC2 1BD2 23D1 0F95C0 (MOV_X_EAX)%3";
const char* const kOrOrLong = "(MOV_EDX_X)%1 (MOV_ECX_X)%2 33C0 0BD1 0F95C0 (MOV_X_EAX)%3";
const char* const kNotLong = "(MOV_ECX_X)%1 33C0 85C9 0F94C0 (MOV_X_EAX)%3";
const char* const kNegLong = "(MOV_EAX_X)%1 F7D8 (MOV_X_EAX)%3";

struct Comparison {
  const char* op;
  const char* setcc;  // signed integer compare
};
const Comparison kComparisons[] = {
    {"GT", "0F9FC0"}, {"GE", "0F9DC0"}, {"LT", "0F9CC0"},
    {"LE", "0F9EC0"}, {"EQ", "0F94C0"}, {"NE", "0F95C0"},
};

std::string integerCompare(const char* setcc) {
  return std::string("(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA ") + setcc + " (MOV_X_EAX)%3";
}

void addIntegerFamily(TableWriter& t) {
  t.add({"EQU:LONG::LONG", "EQU:POINTER::POINTER", "EQU:FIXED::FIXED", "CONV:LONG::LONG", "CONV:LONG::POINTER",
         "CONV:POINTER::LONG", "CONV:POINTER::POINTER", "CONV:FIXED::FIXED", "CONV:FIXED::POINTER",
         "CONV:POINTER::FIXED"},
        kEquLong);
  t.add({"ADD:LONG:LONG:LONG", "ADD:POINTER:LONG:POINTER", "ADD:FIXED:FIXED:FIXED"}, kAddLong);
  t.add({"SUB:LONG:LONG:LONG", "SUB:POINTER:LONG:POINTER", "SUB:FIXED:FIXED:FIXED"}, kSubLong);
  t.add("MUL:LONG:LONG:LONG", "(MOV_EAX_X)%2 (IMUL_EAX_X)%1 (MOV_X_EAX)%3");
  t.add("DIV:LONG:LONG:LONG", "(MOV_EAX_X)%1 (IDIV_EAX_X)%2 (MOV_X_EAX)%3");
  t.add({"MOD:LONG:LONG:LONG", "MOD:FIXED:FIXED:FIXED"}, kModLong);
  t.add({"AND:LONG:LONG:LONG", "AND:FIXED:FIXED:FIXED"}, kAndLong);
  t.add({"OR:LONG:LONG:LONG", "OR:FIXED:FIXED:FIXED"}, kOrLong);
  t.add({"XOR:LONG:LONG:LONG", "XOR:FIXED:FIXED:FIXED"}, kXorLong);
  t.add("RIGHT:LONG:LONG:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 D3F8 (MOV_X_EAX)%3");  // sar
  t.add("LEFT:LONG:LONG:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 D3E0 (MOV_X_EAX)%3");
  // (left != 0) && (right != 0) without a jump: cmp 0,left sets the carry for
  // a non-zero left, sbb makes it 0 or -1, and with right, setnz.
  for (const char* types : {":LONG:LONG:LONG", ":POINTER:LONG:LONG", ":LONG:POINTER:LONG", ":POINTER:POINTER:LONG",
                            ":POINTER:FIXED:LONG", ":FIXED:POINTER:LONG", ":FIXED:FIXED:FIXED", ":FIXED:FIXED:LONG"}) {
    t.addOps({"ANDAND"}, types, kAndAndLong);
    t.addOps({"OROR"}, types, kOrOrLong);
  }
  for (const char* types :
       {":POINTER:POINTER:LONG", ":POINTER:LONG:LONG", ":LONG:POINTER:LONG", ":POINTER:FIXED:LONG", ":FIXED:POINTER:LONG"}) {
    t.addOps({"P_ANDAND"}, types, kAndAndLong);
    t.addOps({"P_OROR"}, types, kOrOrLong);
  }
  for (const Comparison& c : kComparisons) {
    const std::string text = integerCompare(c.setcc);
    for (const char* types : {":LONG:LONG:LONG", ":POINTER:POINTER:LONG", ":FIXED:FIXED:LONG"})
      t.addOps({c.op}, types, text.c_str());
  }
  for (const char* types : {":POINTER:LONG:LONG", ":LONG:POINTER:LONG", ":POINTER:POINTER:LONG"}) {
    t.addOps({"P_EQ"}, types, integerCompare("0F94C0").c_str());
    t.addOps({"P_NE"}, types, integerCompare("0F95C0").c_str());
  }
  t.add("NE:CHAR:LONG:LONG", "33C0 (MOV_AL_X)%1 8BC8 (MOV_EDX_X)%2 33C03BCA 0F95C0 (MOV_X_EAX)%3");
  t.add({"NOT:LONG::LONG", "NOT:POINTER::LONG", "NOT:FIXED::LONG"}, kNotLong);
  t.add("BITNOT:LONG::LONG", "(MOV_EAX_X)%1 F7D0 (MOV_X_EAX)%3");
  t.add({"NEG:LONG::LONG", "NEG:FIXED::FIXED"}, kNegLong);
  t.add("INC:::LONG", "(INC_X)%3");
  t.add("DEC:::LONG", "(DEC_X)%3");
  t.add("EQU:CHAR::CHAR", "(MOV_AL_X)%1 (MOV_X_AL)%3");
  t.add("EQU:SHORT::SHORT", "(MOV_AX_X)%1 (MOV_X_AX)%3");
}

// FIXED: 32-bit two's complement, value x 1024.
void addFixedFamily(TableWriter& t) {
  t.add("INC:::FIXED", "(MOV_EAX_X)%3 B900040000 03C1 (MOV_X_EAX)%3");
  t.add("DEC:::FIXED", "(MOV_EAX_X)%3 B900040000 2BC1 (MOV_X_EAX)%3");
  // 64-bit product shifted right by 10, plus the last bit shifted out.
  t.add("MUL:FIXED:FIXED:FIXED", "(MOV_EAX_X)%1 (MOV_EDX_X)%2 F7EA 0FACD00A 83D000 (MOV_X_EAX)%3");
  // Left value x 1024 as a 64-bit dividend.
  t.add("DIV:FIXED:FIXED:FIXED", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 8BD0 C1FA16 C1E00A F7F9  (MOV_X_EAX)%3");
  // The shift count is the integer part of operand 2.
  t.add("RIGHT:FIXED:FIXED:FIXED", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3F8 (MOV_X_EAX)%3");
  t.add("LEFT:FIXED:FIXED:FIXED", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3E0 (MOV_X_EAX)%3");
  t.add("RIGHT:FIXED:FIXED:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3F8 C1F80A (MOV_X_EAX)%3");
  t.add("LEFT:FIXED:FIXED:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3E0 C1F80A (MOV_X_EAX)%3");
  t.add("AND:FIXED:FIXED:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 23C1 C1F80A (MOV_X_EAX)%3");
  t.add("OR:FIXED:FIXED:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 0BC1 C1F80A (MOV_X_EAX)%3");
  t.add("XOR:FIXED:FIXED:LONG", "(MOV_EAX_X)%1 (MOV_ECX_X)%2 33C1 C1F80A (MOV_X_EAX)%3");
  t.add("BITNOT:FIXED::FIXED", "(MOV_EAX_X)%1 F7D0 (MOV_X_EAX)%3");
  t.add("BITNOT:FIXED::LONG", "(MOV_EAX_X)%1 F7D0 C1F80A (MOV_X_EAX)%3");
  t.add("NE:FIXED:LONG:LONG", "(MOV_ECX_X)%1 (MOV_EDX_X)%2 C1E20A 33C03BCA 0F95C0 (MOV_X_EAX)%3");
  t.add("CONV:FIXED::LONG", "(MOV_EAX_X)%1 C1F80A (MOV_X_EAX)%3");
  t.add("CONV:LONG::FIXED", "(MOV_EAX_X)%1 C1E00A (MOV_X_EAX)%3");
  t.add("CONV:FIXED::CHAR", "(MOV_EAX_X)%1 C1F80A (MOV_X_AL)%3");
  t.add("CONV:CHAR::FIXED", "(MOV_AL_X)%1 C1E00A (MOV_X_EAX)%3");
  t.add("CONV:FIXED::SHORT", "(MOV_EAX_X)%1 C1F80A (MOV_X_AX)%3");
  t.add("CONV:SHORT::FIXED", "(MOV_AX_X)%1 C1E00A (MOV_X_EAX)%3");
  // "E808000000" calls over the next 8 bytes, the double 1024.0, and "58" pops
  // their address into EAX: DC30 divides by it, DC08 multiplies by it.
  t.add("CONV:FIXED::DOUBLE", "E808000000 0000000000009040 58 (FILD_X)%1 DC30 (FSTP_X)%3");
  t.add("CONV:DOUBLE::FIXED", "E808000000 0000000000009040 58 (FLD_X)%1 DC08 (FISTP_X)%3");
  t.add("CONV:FIXED::FLOAT", "E808000000 0000000000009040 58 (FILD_X)%1 DC30 (DFSTP_X)%3");
  t.add("CONV:FLOAT::FIXED", "E808000000 0000000000009040 58 (DFLD_X)%1 DC08 (FISTP_X)%3");
}

// Floating compares: store 1, compare, fnstsw ax, test the condition codes in
// AH (C0 0x01, C2 0x04, C3 0x40) and skip the 10-byte store of 0 when the
// condition holds. An unordered result (a NaN operand) sets C0, C2 and C3;
// every condition below is false for it but NE, which is true:
//   GT: C0 and C3 clear;   GE: C0 clear;
//   LT, LE: GT and GE with the operands swapped;
//   EQ: test 0x44 leaves odd parity only for C3 alone (jnp skips);
//   NE: the opposite (jp skips).
struct FloatComparison {
  const char* op;
  bool swapped;
  const char* test;  // mask byte and short jump
};
const FloatComparison kFloatComparisons[] = {
    {"GT", false, "F6C441 740A"}, {"GE", false, "F6C401 740A"}, {"LT", true, "F6C441 740A"},
    {"LE", true, "F6C401 740A"},  {"EQ", false, "F6C444 7B0A"}, {"NE", false, "F6C444 7A0A"},
};

std::string floatCompare(const FloatComparison& c, const char* load, const char* compare) {
  const char* loaded = c.swapped ? "%2" : "%1";
  const char* compared = c.swapped ? "%1" : "%2";
  return std::string("(") + load + ")" + loaded + " (" + compare + ")" + compared + " (MOV_X_I)%3 01000000 DFE0 " +
         c.test + " (MOV_X_I)%3 00000000";
}

void addFloatingFamily(TableWriter& t) {
  t.add({"EQU:DOUBLE::DOUBLE", "CONV:DOUBLE::DOUBLE"}, "(FLD_X)%1 (FSTP_X)%3");
  t.add("EQU:FLOAT::FLOAT", "(DFLD_X)%1 (DFSTP_X)%3");
  t.add("CONV:FLOAT::FLOAT", "(DFLD_X)%1 (DFSTP_X)%3");
  t.add("ADD:DOUBLE:DOUBLE:DOUBLE", "(FLD_X)%1 (FADD_X)%2 (FSTP_X)%3");
  t.add("SUB:DOUBLE:DOUBLE:DOUBLE", "(FLD_X)%1 (FSUB_X)%2 (FSTP_X)%3");
  t.add("MUL:DOUBLE:DOUBLE:DOUBLE", "(FLD_X)%1 (FMUL_X)%2 (FSTP_X)%3");
  t.add("DIV:DOUBLE:DOUBLE:DOUBLE", "(FLD_X)%1 (FDIV_X)%2 (FSTP_X)%3");
  t.add("ADD:FLOAT:FLOAT:FLOAT", "(DFLD_X)%1 (DFADD_X)%2 (DFSTP_X)%3");
  t.add("SUB:FLOAT:FLOAT:FLOAT", "(DFLD_X)%1 (DFSUB_X)%2 (DFSTP_X)%3");
  t.add("MUL:FLOAT:FLOAT:FLOAT", "(DFLD_X)%1 (DFMUL_X)%2 (DFSTP_X)%3");
  t.add("DIV:FLOAT:FLOAT:FLOAT", "(DFLD_X)%1 (DFDIV_X)%2 (DFSTP_X)%3");
  t.add("NEG:DOUBLE::DOUBLE", "(FLD_X)%1 D9E0 (FSTP_X)%3");
  t.add("NEG:FLOAT::FLOAT", "(DFLD_X)%1 D9E0 (DFSTP_X)%3");
  // The embedded constant is the double 1.0, or the float 1.0.
  t.add("INC:::DOUBLE", "E808000000 000000000000F03F 58 (FLD_X)%3 DC00 (FSTP_X)%3");
  t.add("DEC:::DOUBLE", "E808000000 000000000000F03F 58 (FLD_X)%3 DC20 (FSTP_X)%3");
  t.add("INC:::FLOAT", "E804000000 0000803F  58 (DFLD_X)%3 D800 (DFSTP_X)%3");
  t.add("DEC:::FLOAT", "E804000000 0000803F  58 (DFLD_X)%3 D820 (DFSTP_X)%3");
  for (const FloatComparison& c : kFloatComparisons) {
    t.add((std::string(c.op) + ":DOUBLE:DOUBLE:LONG").c_str(), floatCompare(c, "FLD_X", "FCOMP_X").c_str());
    t.add((std::string(c.op) + ":FLOAT:FLOAT:LONG").c_str(), floatCompare(c, "DFLD_X", "DFCOMP_X").c_str());
  }
  t.add("CONV:LONG::DOUBLE", "(FILD_X)%1 (FSTP_X)%3");
  t.add("CONV:LONG::FLOAT", "(FILD_X)%1 (DFSTP_X)%3");
  t.add("CONV:POINTER::DOUBLE", "(FILD_X)%1 (FSTP_X)%3");
  t.add("CONV:POINTER::FLOAT", "(FILD_X)%1 (DFSTP_X)%3");
  t.add("CONV:DOUBLE::FLOAT", "(FLD_X)%1 (DFSTP_X)%3");
  t.add("CONV:FLOAT::DOUBLE", "(DFLD_X)%1 (FSTP_X)%3");
  // Rounding forms; code generation truncates instead, through the helper.
  t.add("CONV:DOUBLE::LONG", "(FLD_X)%1 (FISTP_X)%3");
  t.add("CONV:FLOAT::LONG", "(DFLD_X)%1 (FISTP_X)%3");
  // Truncating conversions to the other integer types: the float-to-integer
  // helper is called, %2 being its displacement that code generation supplies.
  t.add("CONV:DOUBLE::CHAR", "(FLD_X)%1 E8%2 (MOV_X_AL)%3");
  t.add("CONV:DOUBLE::SHORT", "(FLD_X)%1 E8%2 (MOV_X_AX)%3");
  t.add("CONV:DOUBLE::POINTER", "(FLD_X)%1 E8%2 (MOV_X_EAX)%3");
  t.add("CONV:FLOAT::CHAR", "(DFLD_X)%1 E8%2 (MOV_X_AL)%3");
  t.add("CONV:FLOAT::SHORT", "(DFLD_X)%1 E8%2 (MOV_X_AX)%3");
  t.add("CONV:FLOAT::POINTER", "(DFLD_X)%1 E8%2 (MOV_X_EAX)%3");
  // CHAR and SHORT widen with zeros: the value goes through the stack to fild.
  t.add("CONV:CHAR::DOUBLE", "(MOV_AL_X)%1 50 DB0424 58 (FSTP_X)%3");
  t.add("CONV:CHAR::FLOAT", "(MOV_AL_X)%1 50 DB0424 58 (DFSTP_X)%3");
  t.add("CONV:SHORT::DOUBLE", "(MOV_AX_X)%1 50 DB0424 58 (FSTP_X)%3");
  t.add("CONV:SHORT::FLOAT", "(MOV_AX_X)%1 50 DB0424 58 (DFSTP_X)%3");
}

// CHAR and SHORT widen with zeros, never with the sign.
void addNarrowFamily(TableWriter& t) {
  t.add({"CONV:CHAR::LONG", "CONV:CHAR::POINTER"}, "(MOV_AL_X)%1 (MOV_X_EAX)%3");
  t.add("CONV:CHAR::SHORT", "(MOV_AL_X)%1 (MOV_X_AX)%3");
  t.add("CONV:CHAR::CHAR", "(MOV_AL_X)%1 (MOV_X_AL)%3");
  t.add({"CONV:LONG::CHAR", "CONV:POINTER::CHAR"}, "(MOV_EAX_X)%1 (MOV_X_AL)%3");
  t.add("CONV:SHORT::CHAR", "(MOV_AX_X)%1 (MOV_X_AL)%3");
  t.add({"CONV:SHORT::LONG", "CONV:SHORT::POINTER"}, "(MOV_AX_X)%1 (MOV_X_EAX)%3");
  t.add("CONV:SHORT::SHORT", "(MOV_AX_X)%1 (MOV_X_AX)%3");
  t.add({"CONV:LONG::SHORT", "CONV:POINTER::SHORT"}, "(MOV_EAX_X)%1 (MOV_X_AX)%3");
}

// The pointer texts rely on ECX holding the element size, which code
// generation loads first.
void addPointerFamily(TableWriter& t) {
  t.add({"GETADDR:::POINTER", "CONV:ARRAY::LONG", "CONV:ARRAY::POINTER"}, "(MOV_EAX_I)%1 (MOV_X_EAX)%3");
  t.add({"GETPVALUE:POINTER::LONG", "GETPVALUE:POINTER::POINTER", "GETPVALUE:POINTER::FIXED"},
        "(MOV_ESI_P)%18B06 (MOV_X_EAX)%3");
  t.add("GETPVALUE:POINTER::SHORT", "(MOV_ESI_P)%1668B06 (MOV_X_AX)%3");
  t.add("GETPVALUE:POINTER::CHAR", "(MOV_ESI_P)%18A06 (MOV_X_AL)%3");
  t.add("GETPVALUE:POINTER::DOUBLE", "(MOV_ESI_P)%1DD06 (FSTP_X)%3");
  t.add("GETPVALUE:POINTER::FLOAT", "(MOV_ESI_P)%1D906 (DFSTP_X)%3");
  t.add("GETPVALUE:POINTER::STRUCT", "(MOV_ESI_P)%1 (MOV_EDI_X)%3 F3A4");  // rep movsb of ECX bytes
  t.add({"SETPVALUE:LONG::POINTER", "SETPVALUE:POINTER::POINTER", "SETPVALUE:FIXED::POINTER"},
        "(MOV_ESI_P)%3(MOV_EAX_X)%1 8906");
  t.add("SETPVALUE:SHORT::POINTER", "(MOV_ESI_P)%3(MOV_AX_X)%1 668906");
  t.add("SETPVALUE:CHAR::POINTER", "(MOV_ESI_P)%3(MOV_AL_X)%1 8806");
  t.add("SETPVALUE:DOUBLE::POINTER", "(MOV_ESI_P)%3(FLD_X)%1 DD1E");
  t.add("SETPVALUE:FLOAT::POINTER", "(MOV_ESI_P)%3(DFLD_X)%1 D91E");
  t.add("P_ADD:LONG:POINTER:POINTER", "(MOV_EAX_X)%1 0FAFC1 (MOV_ECX_X)%2 03C1 (MOV_X_EAX)%3");
  t.add("P_ADD:POINTER:LONG:POINTER", "(MOV_EAX_X)%2 0FAFC1 (MOV_ECX_X)%1 03C1 (MOV_X_EAX)%3");
  t.add("P_SUB:LONG:POINTER:POINTER", "(MOV_EAX_X)%1 0FAFC1 (MOV_ECX_X)%2 2BC1 F7D8 (MOV_X_EAX)%3");
  t.add("P_SUB:POINTER:LONG:POINTER", "(MOV_EAX_X)%2 0FAFC1 (MOV_ECX_X)%1 2BC1 F7D8 (MOV_X_EAX)%3");
  t.add("P_INC:::POINTER", "(MOV_EAX_X)%3 03C1 (MOV_X_EAX)%3");
  t.add("P_DEC:::POINTER", "(MOV_EAX_X)%3 2BC1 (MOV_X_EAX)%3");
}

void addResultsAndJumps(TableWriter& t) {
  t.add({"GETRETV:::LONG", "GETRETV:::POINTER", "GETRETV:::FLOAT", "GETRETV:::FIXED"}, "(MOV_X_EAX)%3");
  t.add("GETRETV:::SHORT", "(MOV_X_AX)%3");
  t.add("GETRETV:::CHAR", "(MOV_X_AL)%3");
  // EDX:EAX joined in XMM0 (movd, movd, punpckldq) and stored with one 8-byte
  // move: a later 8-byte load of it is not held up by two 4-byte stores.
  t.add("GETRETV:::DOUBLE", "660F6EC0 660F6ECA 660F62C1 (MOVQ_X_XMM0)%3");
  t.add({"SETRETV:::LONG", "SETRETV:::POINTER", "SETRETV:::FIXED"}, "(MOV_EAX_X)%3");
  t.add("SETRETV:::SHORT", "(MOV_AX_X)%3");
  t.add("SETRETV:::CHAR", "(MOV_AL_X)%3");
  t.add("SETRETV:::DOUBLE", "(FLD_X)%3");  // result left in ST(0)
  t.add("SETRETV:::FLOAT", "(DFLD_X)%3");
  t.add("GOTO:::", "E9#3");
  for (const char* type : {"LONG", "POINTER", "FIXED"}) {
    t.add((std::string("TRUEGOTO:") + type + "::").c_str(), "(MOV_EAX_X)%1 83F800 7405 E9#3");
    t.add((std::string("FALSEGOTO:") + type + "::").c_str(), "(MOV_EAX_X)%1 83F800 7505 E9#3");
  }
  t.add("TRUEGOTO:SHORT::", "(MOV_AX_X)%1 83F800 7405 E9#3");
  t.add("TRUEGOTO:CHAR::", "(MOV_AL_X)%1 83F800 7405 E9#3");
  t.add("FALSEGOTO:SHORT::", "(MOV_AX_X)%1 83F800 7505 E9#3");
  t.add("FALSEGOTO:CHAR::", "(MOV_AL_X)%1 83F800 7505 E9#3");
}

}  // namespace

void InitCodeTemplates(CodeTemplateTable& codeTemplates, InstructionTemplateTable& pieces) {
  for (const Piece& piece : kPieces) {
    pieces[std::string(piece.name) + ":EBP"] = piece.ebp;
    pieces[std::string(piece.name) + ":EBX"] = piece.ebx;
  }
  TableWriter writer(codeTemplates);
  addIntegerFamily(writer);
  addFixedFamily(writer);
  addFloatingFamily(writer);
  addNarrowFamily(writer);
  addPointerFamily(writer);
  addResultsAndJumps(writer);
  // The FLOAT assignment written last, without the separating space.
  writer.add("EQU:FLOAT::FLOAT", "(DFLD_X)%1(DFSTP_X)%3");
}

mfc_rep::String ExpandTemplate(const InstructionTemplateTable& pieces, const mfc_rep::String& text,
                               const int flags[3]) {
  std::string out = text.str();
  for (;;) {
    const size_t open = out.find('(');
    if (open == std::string::npos) break;
    const size_t close = out.find(')', open + 1);
    if (close == std::string::npos) break;
    std::string name = out.substr(open + 1, close - open - 1);
    const size_t percent = out.find('%', close);
    if (percent != std::string::npos && percent + 1 < out.size()) {
      const char digit = out[percent + 1];
      if (digit >= '1' && digit <= '3') name += flags[digit - '1'] ? ":EBX" : ":EBP";
    }
    std::string piece;
    auto it = pieces.find(name);
    if (it == pieces.end())
      WriteMessage((name + " not found\n").c_str());
    else
      piece = it->second.str();
    out.replace(open, close - open + 1, piece);
  }
  return out;
}

}  // namespace compiler
