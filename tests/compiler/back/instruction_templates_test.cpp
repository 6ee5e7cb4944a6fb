// The two template tables, byte for byte, and what every entry disassembles to
// (objdump, 32-bit, Intel syntax); template expansion and emission with their
// edge cases: placeholders, spaces, missing pieces, the code limit.
//
// In the expected disassembly X1, X2, X3 stand for the memory operands of
// operands 1..3 ([ebp+0x100], [ebp+0x200], [ebp+0x300] in the frame form,
// [ebx+...] in the data-block form) and BASE for ebp or ebx. "nop*8" stands
// for a constant embedded in the code, which the test checks on its own and
// replaces by no-operations before disassembling.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/instruction_templates.h"
#include "compiler/back/machine_code.h"
#include "disassembly.h"
#include "recording_host.h"

namespace {

using compiler::CMachineCode;

// One row for an instruction piece of the back end, holding its expected table text in both
// addressing forms and the disassembly both forms share. The byte test compares the two hex texts
// with the table, and the disassembly test emits the piece with a displacement behind it and
// compares the listing with the last field. A new piece needs a row here, because the byte test
// also fixes the size of the table.
struct PieceCase {
  // The name without its form suffix. The tables are keyed by name and form, so MOV_X_EAX is
  // looked up as MOV_X_EAX:EBP and as MOV_X_EAX:EBX, while templates write only the bare name in
  // parentheses.
  const char* name;
  // Hex text of the frame form, compared as a string, so the spaces in entries such as 8BF5 81C6
  // count too. It stops where the 32-bit field begins. 8985 followed by the value 0x100 becomes 89
  // 85 00 01 00 00, which is mov [ebp+0x100],eax.
  const char* ebp;
  // The same instruction addressed through ebx. Only the low three bits of the ModRM byte change:
  // 85 is binary 10 000 101 and 83 is 10 000 011, so both forms have the same length, and jump
  // distances counted over them stay right.
  const char* ebx;
  // Instructions are separated by a semicolon and one space, and the text must match the listing
  // character by character once expectedAsm has filled in the shorthands.
  const char* asmText;  // with X for the operand and BASE for the base register
};

// Each piece followed by the displacement 0x100; CMP_X_0 and MOV_X_I also by
// their immediate.
const PieceCase kPieces[] = {
    {"MOV_X_EAX", "8985", "8983", "mov DWORD PTR X,eax"},
    {"MOV_X_EDX", "8995", "8993", "mov DWORD PTR X,edx"},
    {"MOV_EAX_X", "8B85", "8B83", "mov eax,DWORD PTR X"},
    {"MOV_ECX_X", "8B8D", "8B8B", "mov ecx,DWORD PTR X"},
    {"MOV_EDX_X", "8B95", "8B93", "mov edx,DWORD PTR X"},
    {"IMUL_EAX_X", "0FAF85", "0FAF83", "imul eax,DWORD PTR X"},
    {"IDIV_EAX_X", "99F7BD", "99F7BB", "cdq; idiv DWORD PTR X"},
    {"INC_X", "FF85", "FF83", "inc DWORD PTR X"},
    {"DEC_X", "FF8D", "FF8B", "dec DWORD PTR X"},
    {"CMP_X_0", "83BD", "83BB", "cmp DWORD PTR X,0x0"},
    {"FLD_X", "DD85", "DD83", "fld QWORD PTR X"},
    {"FILD_X", "DB85", "DB83", "fild DWORD PTR X"},
    {"FSTP_X", "DD9D", "DD9B", "fstp QWORD PTR X"},
    {"FISTP_X", "DB9D", "DB9B", "fistp DWORD PTR X"},
    {"FST_X", "DD95", "DD93", "fst QWORD PTR X"},
    {"FCOMP_X", "DC9D", "DC9B", "fcomp QWORD PTR X"},
    {"FADD_X", "DC85", "DC83", "fadd QWORD PTR X"},
    {"FSUB_X", "DCA5", "DCA3", "fsub QWORD PTR X"},
    {"FMUL_X", "DC8D", "DC8B", "fmul QWORD PTR X"},
    {"FDIV_X", "DCB5", "DCB3", "fdiv QWORD PTR X"},
    {"DFCOMP_X", "D89D", "D89B", "fcomp DWORD PTR X"},
    {"DFADD_X", "D885", "D883", "fadd DWORD PTR X"},
    {"DFSUB_X", "D8A5", "D8A3", "fsub DWORD PTR X"},
    {"DFMUL_X", "D88D", "D88B", "fmul DWORD PTR X"},
    {"DFDIV_X", "D8B5", "D8B3", "fdiv DWORD PTR X"},
    {"MOV_X_I", "C785", "C783", "mov DWORD PTR X,0x7"},
    {"MOV_ESI_P", "8BB5", "8BB3", "mov esi,DWORD PTR X"},
    {"MOV_ESI_X", "8BF5 81C6", "8BF3 81C6", "mov esi,BASE; add esi,0x100"},
    {"MOV_EDI_P", "8BBD", "8BBB", "mov edi,DWORD PTR X"},
    {"MOV_EDI_X", "8BFD 81C7", "8BFB 81C7", "mov edi,BASE; add edi,0x100"},
    {"MOV_EAX_I", "8BC5 05", "8BC3 05", "mov eax,BASE; add eax,0x100"},
    {"DFLD_X", "D985", "D983", "fld DWORD PTR X"},
    {"DFSTP_X", "D99D", "D99B", "fstp DWORD PTR X"},
    {"DFST_X", "D995", "D993", "fst DWORD PTR X"},
    {"MOV_AL_X", "33C0 8A85", "33C0 8A83", "xor eax,eax; mov al,BYTE PTR X"},
    {"MOV_X_AL", "8885", "8883", "mov BYTE PTR X,al"},
    {"MOV_AX_X", "33C0 668B85", "33C0 668B83", "xor eax,eax; mov ax,WORD PTR X"},
    {"MOV_X_AX", "668985", "668983", "mov WORD PTR X,ax"},
    {"CALL_X", "FF95", "FF93", "call DWORD PTR X"},
    {"MOVQ_XMM0_X", "F30F7E85", "F30F7E83", "movq xmm0,QWORD PTR X"},
    {"MOVQ_X_XMM0", "660FD685", "660FD683", "movq QWORD PTR X,xmm0"},
};

// One row for a template text together with the keys that share it. The table test checks that
// each key maps to this text, and the disassembly test emits the entry once per key and per
// addressing form. Keys may share a row only if their texts agree to the last space:
// EQU:FLOAT::FLOAT and CONV:FLOAT::FLOAT give the same instructions but stand in separate rows,
// because one text has a space between its two pieces and the other has none.
struct TemplateCase {
  // A key is the operation followed by the type words of operands 1, 2 and 3, with an empty word
  // where the operation has no such operand. ADD:LONG:LONG:LONG uses all three, CONV:LONG::FIXED
  // has no second operand, and GOTO::: names no type at all. A key may appear once in the whole
  // list.
  std::vector<const char*> keys;
  // The exact table text: pieces in parentheses, raw hex digits, %1 to %3 for operand values and
  // #3 for a jump field. A placeholder is a single digit, so %18B06 means operand 1 followed by
  // the bytes 8B 06.
  const char* text;
  // The instructions the whole text must decode to, written once for both base registers. Operand
  // numbers matter here: a template that loads operand 2 before operand 1 must show X2 first.
  const char* asmText;
};

// Every key of the operation table, grouped by template text.
const TemplateCase kTemplates[] = {
    // Integer family.
    {{"EQU:LONG::LONG", "EQU:POINTER::POINTER", "EQU:FIXED::FIXED", "CONV:LONG::LONG", "CONV:LONG::POINTER",
      "CONV:POINTER::LONG", "CONV:POINTER::POINTER", "CONV:FIXED::FIXED", "CONV:FIXED::POINTER", "CONV:POINTER::FIXED"},
     "(MOV_EAX_X)%1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov DWORD PTR X3,eax"},
    {{"ADD:LONG:LONG:LONG", "ADD:POINTER:LONG:POINTER", "ADD:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 03C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; add eax,ecx; mov DWORD PTR X3,eax"},
    {{"SUB:LONG:LONG:LONG", "SUB:POINTER:LONG:POINTER", "SUB:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 2BC1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; sub eax,ecx; mov DWORD PTR X3,eax"},
    {{"MUL:LONG:LONG:LONG"},
     "(MOV_EAX_X)%2 (IMUL_EAX_X)%1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X2; imul eax,DWORD PTR X1; mov DWORD PTR X3,eax"},
    {{"DIV:LONG:LONG:LONG"},
     "(MOV_EAX_X)%1 (IDIV_EAX_X)%2 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; cdq; idiv DWORD PTR X2; mov DWORD PTR X3,eax"},
    {{"MOD:LONG:LONG:LONG", "MOD:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (IDIV_EAX_X)%2 (MOV_X_EDX)%3",
     "mov eax,DWORD PTR X1; cdq; idiv DWORD PTR X2; mov DWORD PTR X3,edx"},
    {{"AND:LONG:LONG:LONG", "AND:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 23C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; and eax,ecx; mov DWORD PTR X3,eax"},
    {{"OR:LONG:LONG:LONG", "OR:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 0BC1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; or eax,ecx; mov DWORD PTR X3,eax"},
    {{"XOR:LONG:LONG:LONG", "XOR:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 33C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; xor eax,ecx; mov DWORD PTR X3,eax"},
    {{"RIGHT:LONG:LONG:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 D3F8 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; sar eax,cl; mov DWORD PTR X3,eax"},
    {{"LEFT:LONG:LONG:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 D3E0 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; shl eax,cl; mov DWORD PTR X3,eax"},
    {{"ANDAND:LONG:LONG:LONG", "ANDAND:POINTER:LONG:LONG", "ANDAND:LONG:POINTER:LONG", "ANDAND:POINTER:POINTER:LONG",
      "ANDAND:POINTER:FIXED:LONG", "ANDAND:FIXED:POINTER:LONG", "ANDAND:FIXED:FIXED:FIXED", "ANDAND:FIXED:FIXED:LONG",
      "P_ANDAND:POINTER:POINTER:LONG", "P_ANDAND:POINTER:LONG:LONG", "P_ANDAND:LONG:POINTER:LONG",
      "P_ANDAND:POINTER:FIXED:LONG", "P_ANDAND:FIXED:POINTER:LONG"},
     "(MOV_EDX_X)%1 (MOV_ECX_X)%2 33C0 3BC2 1BD2 23D1 0F95C0 (MOV_X_EAX)%3",
     "mov edx,DWORD PTR X1; mov ecx,DWORD PTR X2; xor eax,eax; cmp eax,edx; sbb edx,edx; and edx,ecx; setne al; "
     "mov DWORD PTR X3,eax"},
    {{"OROR:LONG:LONG:LONG", "OROR:POINTER:LONG:LONG", "OROR:LONG:POINTER:LONG", "OROR:POINTER:POINTER:LONG",
      "OROR:POINTER:FIXED:LONG", "OROR:FIXED:POINTER:LONG", "OROR:FIXED:FIXED:FIXED", "OROR:FIXED:FIXED:LONG",
      "P_OROR:POINTER:POINTER:LONG", "P_OROR:POINTER:LONG:LONG", "P_OROR:LONG:POINTER:LONG", "P_OROR:POINTER:FIXED:LONG",
      "P_OROR:FIXED:POINTER:LONG"},
     "(MOV_EDX_X)%1 (MOV_ECX_X)%2 33C0 0BD1 0F95C0 (MOV_X_EAX)%3",
     "mov edx,DWORD PTR X1; mov ecx,DWORD PTR X2; xor eax,eax; or edx,ecx; setne al; mov DWORD PTR X3,eax"},
    {{"GT:LONG:LONG:LONG", "GT:POINTER:POINTER:LONG", "GT:FIXED:FIXED:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA 0F9FC0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; setg al; mov DWORD PTR X3,eax"},
    {{"GE:LONG:LONG:LONG", "GE:POINTER:POINTER:LONG", "GE:FIXED:FIXED:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA 0F9DC0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; setge al; mov DWORD PTR X3,eax"},
    {{"LT:LONG:LONG:LONG", "LT:POINTER:POINTER:LONG", "LT:FIXED:FIXED:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA 0F9CC0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; setl al; mov DWORD PTR X3,eax"},
    {{"LE:LONG:LONG:LONG", "LE:POINTER:POINTER:LONG", "LE:FIXED:FIXED:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA 0F9EC0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; setle al; mov DWORD PTR X3,eax"},
    {{"EQ:LONG:LONG:LONG", "EQ:POINTER:POINTER:LONG", "EQ:FIXED:FIXED:LONG", "P_EQ:POINTER:LONG:LONG",
      "P_EQ:LONG:POINTER:LONG", "P_EQ:POINTER:POINTER:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA 0F94C0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; sete al; mov DWORD PTR X3,eax"},
    {{"NE:LONG:LONG:LONG", "NE:POINTER:POINTER:LONG", "NE:FIXED:FIXED:LONG", "P_NE:POINTER:LONG:LONG",
      "P_NE:LONG:POINTER:LONG", "P_NE:POINTER:POINTER:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 33C03BCA 0F95C0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; setne al; mov DWORD PTR X3,eax"},
    {{"NE:CHAR:LONG:LONG"},
     "33C0 (MOV_AL_X)%1 8BC8 (MOV_EDX_X)%2 33C03BCA 0F95C0 (MOV_X_EAX)%3",
     "xor eax,eax; xor eax,eax; mov al,BYTE PTR X1; mov ecx,eax; mov edx,DWORD PTR X2; xor eax,eax; cmp ecx,edx; "
     "setne al; mov DWORD PTR X3,eax"},
    {{"NOT:LONG::LONG", "NOT:POINTER::LONG", "NOT:FIXED::LONG"},
     "(MOV_ECX_X)%1 33C0 85C9 0F94C0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; xor eax,eax; test ecx,ecx; sete al; mov DWORD PTR X3,eax"},
    {{"BITNOT:LONG::LONG", "BITNOT:FIXED::FIXED"},
     "(MOV_EAX_X)%1 F7D0 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; not eax; mov DWORD PTR X3,eax"},
    {{"NEG:LONG::LONG", "NEG:FIXED::FIXED"},
     "(MOV_EAX_X)%1 F7D8 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; neg eax; mov DWORD PTR X3,eax"},
    {{"INC:::LONG"}, "(INC_X)%3", "inc DWORD PTR X3"},
    {{"DEC:::LONG"}, "(DEC_X)%3", "dec DWORD PTR X3"},
    {{"EQU:CHAR::CHAR", "CONV:CHAR::CHAR"},
     "(MOV_AL_X)%1 (MOV_X_AL)%3",
     "xor eax,eax; mov al,BYTE PTR X1; mov BYTE PTR X3,al"},
    {{"EQU:SHORT::SHORT", "CONV:SHORT::SHORT"},
     "(MOV_AX_X)%1 (MOV_X_AX)%3",
     "xor eax,eax; mov ax,WORD PTR X1; mov WORD PTR X3,ax"},
    // FIXED family.
    {{"INC:::FIXED"},
     "(MOV_EAX_X)%3 B900040000 03C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X3; mov ecx,0x400; add eax,ecx; mov DWORD PTR X3,eax"},
    {{"DEC:::FIXED"},
     "(MOV_EAX_X)%3 B900040000 2BC1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X3; mov ecx,0x400; sub eax,ecx; mov DWORD PTR X3,eax"},
    {{"MUL:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_EDX_X)%2 F7EA 0FACD00A 83D000 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov edx,DWORD PTR X2; imul edx; shrd eax,edx,0xa; adc eax,0x0; mov DWORD PTR X3,eax"},
    {{"DIV:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 8BD0 C1FA16 C1E00A F7F9  (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; mov edx,eax; sar edx,0x16; shl eax,0xa; idiv ecx; "
     "mov DWORD PTR X3,eax"},
    {{"RIGHT:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3F8 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; sar ecx,0xa; sar eax,cl; mov DWORD PTR X3,eax"},
    {{"LEFT:FIXED:FIXED:FIXED"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3E0 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; sar ecx,0xa; shl eax,cl; mov DWORD PTR X3,eax"},
    {{"RIGHT:FIXED:FIXED:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3F8 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; sar ecx,0xa; sar eax,cl; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"LEFT:FIXED:FIXED:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 C1F90A D3E0 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; sar ecx,0xa; shl eax,cl; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"AND:FIXED:FIXED:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 23C1 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; and eax,ecx; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"OR:FIXED:FIXED:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 0BC1 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; or eax,ecx; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"XOR:FIXED:FIXED:LONG"},
     "(MOV_EAX_X)%1 (MOV_ECX_X)%2 33C1 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; mov ecx,DWORD PTR X2; xor eax,ecx; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"BITNOT:FIXED::LONG"},
     "(MOV_EAX_X)%1 F7D0 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; not eax; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"NE:FIXED:LONG:LONG"},
     "(MOV_ECX_X)%1 (MOV_EDX_X)%2 C1E20A 33C03BCA 0F95C0 (MOV_X_EAX)%3",
     "mov ecx,DWORD PTR X1; mov edx,DWORD PTR X2; shl edx,0xa; xor eax,eax; cmp ecx,edx; setne al; "
     "mov DWORD PTR X3,eax"},
    {{"CONV:FIXED::LONG"}, "(MOV_EAX_X)%1 C1F80A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; sar eax,0xa; mov DWORD PTR X3,eax"},
    {{"CONV:LONG::FIXED"}, "(MOV_EAX_X)%1 C1E00A (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; shl eax,0xa; mov DWORD PTR X3,eax"},
    {{"CONV:FIXED::CHAR"}, "(MOV_EAX_X)%1 C1F80A (MOV_X_AL)%3",
     "mov eax,DWORD PTR X1; sar eax,0xa; mov BYTE PTR X3,al"},
    {{"CONV:CHAR::FIXED"}, "(MOV_AL_X)%1 C1E00A (MOV_X_EAX)%3",
     "xor eax,eax; mov al,BYTE PTR X1; shl eax,0xa; mov DWORD PTR X3,eax"},
    {{"CONV:FIXED::SHORT"}, "(MOV_EAX_X)%1 C1F80A (MOV_X_AX)%3",
     "mov eax,DWORD PTR X1; sar eax,0xa; mov WORD PTR X3,ax"},
    {{"CONV:SHORT::FIXED"}, "(MOV_AX_X)%1 C1E00A (MOV_X_EAX)%3",
     "xor eax,eax; mov ax,WORD PTR X1; shl eax,0xa; mov DWORD PTR X3,eax"},
    {{"CONV:FIXED::DOUBLE"}, "E808000000 0000000000009040 58 (FILD_X)%1 DC30 (FSTP_X)%3",
     "call rel:8; nop*8; pop eax; fild DWORD PTR X1; fdiv QWORD PTR [eax]; fstp QWORD PTR X3"},
    {{"CONV:DOUBLE::FIXED"}, "E808000000 0000000000009040 58 (FLD_X)%1 DC08 (FISTP_X)%3",
     "call rel:8; nop*8; pop eax; fld QWORD PTR X1; fmul QWORD PTR [eax]; fistp DWORD PTR X3"},
    {{"CONV:FIXED::FLOAT"}, "E808000000 0000000000009040 58 (FILD_X)%1 DC30 (DFSTP_X)%3",
     "call rel:8; nop*8; pop eax; fild DWORD PTR X1; fdiv QWORD PTR [eax]; fstp DWORD PTR X3"},
    {{"CONV:FLOAT::FIXED"}, "E808000000 0000000000009040 58 (DFLD_X)%1 DC08 (FISTP_X)%3",
     "call rel:8; nop*8; pop eax; fld DWORD PTR X1; fmul QWORD PTR [eax]; fistp DWORD PTR X3"},
    // Floating family.
    {{"EQU:DOUBLE::DOUBLE", "CONV:DOUBLE::DOUBLE"}, "(FLD_X)%1 (FSTP_X)%3",
     "fld QWORD PTR X1; fstp QWORD PTR X3"},
    {{"EQU:FLOAT::FLOAT"}, "(DFLD_X)%1(DFSTP_X)%3", "fld DWORD PTR X1; fstp DWORD PTR X3"},
    {{"CONV:FLOAT::FLOAT"}, "(DFLD_X)%1 (DFSTP_X)%3", "fld DWORD PTR X1; fstp DWORD PTR X3"},
    {{"ADD:DOUBLE:DOUBLE:DOUBLE"}, "(FLD_X)%1 (FADD_X)%2 (FSTP_X)%3",
     "fld QWORD PTR X1; fadd QWORD PTR X2; fstp QWORD PTR X3"},
    {{"SUB:DOUBLE:DOUBLE:DOUBLE"}, "(FLD_X)%1 (FSUB_X)%2 (FSTP_X)%3",
     "fld QWORD PTR X1; fsub QWORD PTR X2; fstp QWORD PTR X3"},
    {{"MUL:DOUBLE:DOUBLE:DOUBLE"}, "(FLD_X)%1 (FMUL_X)%2 (FSTP_X)%3",
     "fld QWORD PTR X1; fmul QWORD PTR X2; fstp QWORD PTR X3"},
    {{"DIV:DOUBLE:DOUBLE:DOUBLE"}, "(FLD_X)%1 (FDIV_X)%2 (FSTP_X)%3",
     "fld QWORD PTR X1; fdiv QWORD PTR X2; fstp QWORD PTR X3"},
    {{"ADD:FLOAT:FLOAT:FLOAT"}, "(DFLD_X)%1 (DFADD_X)%2 (DFSTP_X)%3",
     "fld DWORD PTR X1; fadd DWORD PTR X2; fstp DWORD PTR X3"},
    {{"SUB:FLOAT:FLOAT:FLOAT"}, "(DFLD_X)%1 (DFSUB_X)%2 (DFSTP_X)%3",
     "fld DWORD PTR X1; fsub DWORD PTR X2; fstp DWORD PTR X3"},
    {{"MUL:FLOAT:FLOAT:FLOAT"}, "(DFLD_X)%1 (DFMUL_X)%2 (DFSTP_X)%3",
     "fld DWORD PTR X1; fmul DWORD PTR X2; fstp DWORD PTR X3"},
    {{"DIV:FLOAT:FLOAT:FLOAT"}, "(DFLD_X)%1 (DFDIV_X)%2 (DFSTP_X)%3",
     "fld DWORD PTR X1; fdiv DWORD PTR X2; fstp DWORD PTR X3"},
    {{"NEG:DOUBLE::DOUBLE"}, "(FLD_X)%1 D9E0 (FSTP_X)%3", "fld QWORD PTR X1; fchs; fstp QWORD PTR X3"},
    {{"NEG:FLOAT::FLOAT"}, "(DFLD_X)%1 D9E0 (DFSTP_X)%3", "fld DWORD PTR X1; fchs; fstp DWORD PTR X3"},
    {{"INC:::DOUBLE"}, "E808000000 000000000000F03F 58 (FLD_X)%3 DC00 (FSTP_X)%3",
     "call rel:8; nop*8; pop eax; fld QWORD PTR X3; fadd QWORD PTR [eax]; fstp QWORD PTR X3"},
    {{"DEC:::DOUBLE"}, "E808000000 000000000000F03F 58 (FLD_X)%3 DC20 (FSTP_X)%3",
     "call rel:8; nop*8; pop eax; fld QWORD PTR X3; fsub QWORD PTR [eax]; fstp QWORD PTR X3"},
    {{"INC:::FLOAT"}, "E804000000 0000803F  58 (DFLD_X)%3 D800 (DFSTP_X)%3",
     "call rel:4; nop*4; pop eax; fld DWORD PTR X3; fadd DWORD PTR [eax]; fstp DWORD PTR X3"},
    {{"DEC:::FLOAT"}, "E804000000 0000803F  58 (DFLD_X)%3 D820 (DFSTP_X)%3",
     "call rel:4; nop*4; pop eax; fld DWORD PTR X3; fsub DWORD PTR [eax]; fstp DWORD PTR X3"},
    // Comparisons: the condition holds (the store of 0 is skipped) exactly when
    // the IEEE comparison is true; a NaN makes all false but NE.
    {{"GT:DOUBLE:DOUBLE:LONG"},
     "(FLD_X)%1 (FCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C441 740A (MOV_X_I)%3 00000000",
     "fld QWORD PTR X1; fcomp QWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x41; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"GE:DOUBLE:DOUBLE:LONG"},
     "(FLD_X)%1 (FCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C401 740A (MOV_X_I)%3 00000000",
     "fld QWORD PTR X1; fcomp QWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x1; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"LT:DOUBLE:DOUBLE:LONG"},
     "(FLD_X)%2 (FCOMP_X)%1 (MOV_X_I)%3 01000000 DFE0 F6C441 740A (MOV_X_I)%3 00000000",
     "fld QWORD PTR X2; fcomp QWORD PTR X1; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x41; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"LE:DOUBLE:DOUBLE:LONG"},
     "(FLD_X)%2 (FCOMP_X)%1 (MOV_X_I)%3 01000000 DFE0 F6C401 740A (MOV_X_I)%3 00000000",
     "fld QWORD PTR X2; fcomp QWORD PTR X1; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x1; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"EQ:DOUBLE:DOUBLE:LONG"},
     "(FLD_X)%1 (FCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C444 7B0A (MOV_X_I)%3 00000000",
     "fld QWORD PTR X1; fcomp QWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x44; jnp rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"NE:DOUBLE:DOUBLE:LONG"},
     "(FLD_X)%1 (FCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C444 7A0A (MOV_X_I)%3 00000000",
     "fld QWORD PTR X1; fcomp QWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x44; jp rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"GT:FLOAT:FLOAT:LONG"},
     "(DFLD_X)%1 (DFCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C441 740A (MOV_X_I)%3 00000000",
     "fld DWORD PTR X1; fcomp DWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x41; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"GE:FLOAT:FLOAT:LONG"},
     "(DFLD_X)%1 (DFCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C401 740A (MOV_X_I)%3 00000000",
     "fld DWORD PTR X1; fcomp DWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x1; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"LT:FLOAT:FLOAT:LONG"},
     "(DFLD_X)%2 (DFCOMP_X)%1 (MOV_X_I)%3 01000000 DFE0 F6C441 740A (MOV_X_I)%3 00000000",
     "fld DWORD PTR X2; fcomp DWORD PTR X1; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x41; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"LE:FLOAT:FLOAT:LONG"},
     "(DFLD_X)%2 (DFCOMP_X)%1 (MOV_X_I)%3 01000000 DFE0 F6C401 740A (MOV_X_I)%3 00000000",
     "fld DWORD PTR X2; fcomp DWORD PTR X1; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x1; je rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"EQ:FLOAT:FLOAT:LONG"},
     "(DFLD_X)%1 (DFCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C444 7B0A (MOV_X_I)%3 00000000",
     "fld DWORD PTR X1; fcomp DWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x44; jnp rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"NE:FLOAT:FLOAT:LONG"},
     "(DFLD_X)%1 (DFCOMP_X)%2 (MOV_X_I)%3 01000000 DFE0 F6C444 7A0A (MOV_X_I)%3 00000000",
     "fld DWORD PTR X1; fcomp DWORD PTR X2; mov DWORD PTR X3,0x1; fnstsw ax; test ah,0x44; jp rel:10; "
     "mov DWORD PTR X3,0x0"},
    {{"CONV:LONG::DOUBLE", "CONV:POINTER::DOUBLE"}, "(FILD_X)%1 (FSTP_X)%3",
     "fild DWORD PTR X1; fstp QWORD PTR X3"},
    {{"CONV:LONG::FLOAT", "CONV:POINTER::FLOAT"}, "(FILD_X)%1 (DFSTP_X)%3",
     "fild DWORD PTR X1; fstp DWORD PTR X3"},
    {{"CONV:DOUBLE::FLOAT"}, "(FLD_X)%1 (DFSTP_X)%3", "fld QWORD PTR X1; fstp DWORD PTR X3"},
    {{"CONV:FLOAT::DOUBLE"}, "(DFLD_X)%1 (FSTP_X)%3", "fld DWORD PTR X1; fstp QWORD PTR X3"},
    {{"CONV:DOUBLE::LONG"}, "(FLD_X)%1 (FISTP_X)%3", "fld QWORD PTR X1; fistp DWORD PTR X3"},
    {{"CONV:FLOAT::LONG"}, "(DFLD_X)%1 (FISTP_X)%3", "fld DWORD PTR X1; fistp DWORD PTR X3"},
    // %2 is the displacement of the float-to-integer helper (0x200 here).
    {{"CONV:DOUBLE::CHAR"}, "(FLD_X)%1 E8%2 (MOV_X_AL)%3",
     "fld QWORD PTR X1; call rel:512; mov BYTE PTR X3,al"},
    {{"CONV:DOUBLE::SHORT"}, "(FLD_X)%1 E8%2 (MOV_X_AX)%3",
     "fld QWORD PTR X1; call rel:512; mov WORD PTR X3,ax"},
    {{"CONV:DOUBLE::POINTER"}, "(FLD_X)%1 E8%2 (MOV_X_EAX)%3",
     "fld QWORD PTR X1; call rel:512; mov DWORD PTR X3,eax"},
    {{"CONV:FLOAT::CHAR"}, "(DFLD_X)%1 E8%2 (MOV_X_AL)%3",
     "fld DWORD PTR X1; call rel:512; mov BYTE PTR X3,al"},
    {{"CONV:FLOAT::SHORT"}, "(DFLD_X)%1 E8%2 (MOV_X_AX)%3",
     "fld DWORD PTR X1; call rel:512; mov WORD PTR X3,ax"},
    {{"CONV:FLOAT::POINTER"}, "(DFLD_X)%1 E8%2 (MOV_X_EAX)%3",
     "fld DWORD PTR X1; call rel:512; mov DWORD PTR X3,eax"},
    {{"CONV:CHAR::DOUBLE"}, "(MOV_AL_X)%1 50 DB0424 58 (FSTP_X)%3",
     "xor eax,eax; mov al,BYTE PTR X1; push eax; fild DWORD PTR [esp]; pop eax; fstp QWORD PTR X3"},
    {{"CONV:CHAR::FLOAT"}, "(MOV_AL_X)%1 50 DB0424 58 (DFSTP_X)%3",
     "xor eax,eax; mov al,BYTE PTR X1; push eax; fild DWORD PTR [esp]; pop eax; fstp DWORD PTR X3"},
    {{"CONV:SHORT::DOUBLE"}, "(MOV_AX_X)%1 50 DB0424 58 (FSTP_X)%3",
     "xor eax,eax; mov ax,WORD PTR X1; push eax; fild DWORD PTR [esp]; pop eax; fstp QWORD PTR X3"},
    {{"CONV:SHORT::FLOAT"}, "(MOV_AX_X)%1 50 DB0424 58 (DFSTP_X)%3",
     "xor eax,eax; mov ax,WORD PTR X1; push eax; fild DWORD PTR [esp]; pop eax; fstp DWORD PTR X3"},
    // Narrow integers: widened with zeros.
    {{"CONV:CHAR::LONG", "CONV:CHAR::POINTER"}, "(MOV_AL_X)%1 (MOV_X_EAX)%3",
     "xor eax,eax; mov al,BYTE PTR X1; mov DWORD PTR X3,eax"},
    {{"CONV:CHAR::SHORT"}, "(MOV_AL_X)%1 (MOV_X_AX)%3", "xor eax,eax; mov al,BYTE PTR X1; mov WORD PTR X3,ax"},
    {{"CONV:LONG::CHAR", "CONV:POINTER::CHAR"}, "(MOV_EAX_X)%1 (MOV_X_AL)%3",
     "mov eax,DWORD PTR X1; mov BYTE PTR X3,al"},
    {{"CONV:SHORT::CHAR"}, "(MOV_AX_X)%1 (MOV_X_AL)%3", "xor eax,eax; mov ax,WORD PTR X1; mov BYTE PTR X3,al"},
    {{"CONV:SHORT::LONG", "CONV:SHORT::POINTER"}, "(MOV_AX_X)%1 (MOV_X_EAX)%3",
     "xor eax,eax; mov ax,WORD PTR X1; mov DWORD PTR X3,eax"},
    {{"CONV:LONG::SHORT", "CONV:POINTER::SHORT"}, "(MOV_EAX_X)%1 (MOV_X_AX)%3",
     "mov eax,DWORD PTR X1; mov WORD PTR X3,ax"},
    // Addresses and pointers.
    {{"GETADDR:::POINTER", "CONV:ARRAY::LONG", "CONV:ARRAY::POINTER"}, "(MOV_EAX_I)%1 (MOV_X_EAX)%3",
     "mov eax,BASE; add eax,0x100; mov DWORD PTR X3,eax"},
    {{"GETPVALUE:POINTER::LONG", "GETPVALUE:POINTER::POINTER", "GETPVALUE:POINTER::FIXED"},
     "(MOV_ESI_P)%18B06 (MOV_X_EAX)%3",
     "mov esi,DWORD PTR X1; mov eax,DWORD PTR [esi]; mov DWORD PTR X3,eax"},
    {{"GETPVALUE:POINTER::SHORT"}, "(MOV_ESI_P)%1668B06 (MOV_X_AX)%3",
     "mov esi,DWORD PTR X1; mov ax,WORD PTR [esi]; mov WORD PTR X3,ax"},
    {{"GETPVALUE:POINTER::CHAR"}, "(MOV_ESI_P)%18A06 (MOV_X_AL)%3",
     "mov esi,DWORD PTR X1; mov al,BYTE PTR [esi]; mov BYTE PTR X3,al"},
    {{"GETPVALUE:POINTER::DOUBLE"}, "(MOV_ESI_P)%1DD06 (FSTP_X)%3",
     "mov esi,DWORD PTR X1; fld QWORD PTR [esi]; fstp QWORD PTR X3"},
    {{"GETPVALUE:POINTER::FLOAT"}, "(MOV_ESI_P)%1D906 (DFSTP_X)%3",
     "mov esi,DWORD PTR X1; fld DWORD PTR [esi]; fstp DWORD PTR X3"},
    {{"GETPVALUE:POINTER::STRUCT"}, "(MOV_ESI_P)%1 (MOV_EDI_X)%3 F3A4",
     "mov esi,DWORD PTR X1; mov edi,BASE; add edi,0x300; rep movs BYTE PTR es:[edi],BYTE PTR ds:[esi]"},
    {{"SETPVALUE:LONG::POINTER", "SETPVALUE:POINTER::POINTER", "SETPVALUE:FIXED::POINTER"},
     "(MOV_ESI_P)%3(MOV_EAX_X)%1 8906",
     "mov esi,DWORD PTR X3; mov eax,DWORD PTR X1; mov DWORD PTR [esi],eax"},
    {{"SETPVALUE:SHORT::POINTER"}, "(MOV_ESI_P)%3(MOV_AX_X)%1 668906",
     "mov esi,DWORD PTR X3; xor eax,eax; mov ax,WORD PTR X1; mov WORD PTR [esi],ax"},
    {{"SETPVALUE:CHAR::POINTER"}, "(MOV_ESI_P)%3(MOV_AL_X)%1 8806",
     "mov esi,DWORD PTR X3; xor eax,eax; mov al,BYTE PTR X1; mov BYTE PTR [esi],al"},
    {{"SETPVALUE:DOUBLE::POINTER"}, "(MOV_ESI_P)%3(FLD_X)%1 DD1E",
     "mov esi,DWORD PTR X3; fld QWORD PTR X1; fstp QWORD PTR [esi]"},
    {{"SETPVALUE:FLOAT::POINTER"}, "(MOV_ESI_P)%3(DFLD_X)%1 D91E",
     "mov esi,DWORD PTR X3; fld DWORD PTR X1; fstp DWORD PTR [esi]"},
    {{"P_ADD:LONG:POINTER:POINTER"}, "(MOV_EAX_X)%1 0FAFC1 (MOV_ECX_X)%2 03C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; imul eax,ecx; mov ecx,DWORD PTR X2; add eax,ecx; mov DWORD PTR X3,eax"},
    {{"P_ADD:POINTER:LONG:POINTER"}, "(MOV_EAX_X)%2 0FAFC1 (MOV_ECX_X)%1 03C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X2; imul eax,ecx; mov ecx,DWORD PTR X1; add eax,ecx; mov DWORD PTR X3,eax"},
    {{"P_SUB:LONG:POINTER:POINTER"}, "(MOV_EAX_X)%1 0FAFC1 (MOV_ECX_X)%2 2BC1 F7D8 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X1; imul eax,ecx; mov ecx,DWORD PTR X2; sub eax,ecx; neg eax; mov DWORD PTR X3,eax"},
    {{"P_SUB:POINTER:LONG:POINTER"}, "(MOV_EAX_X)%2 0FAFC1 (MOV_ECX_X)%1 2BC1 F7D8 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X2; imul eax,ecx; mov ecx,DWORD PTR X1; sub eax,ecx; neg eax; mov DWORD PTR X3,eax"},
    {{"P_INC:::POINTER"}, "(MOV_EAX_X)%3 03C1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X3; add eax,ecx; mov DWORD PTR X3,eax"},
    {{"P_DEC:::POINTER"}, "(MOV_EAX_X)%3 2BC1 (MOV_X_EAX)%3",
     "mov eax,DWORD PTR X3; sub eax,ecx; mov DWORD PTR X3,eax"},
    // Results and jumps (the jump field carries operand 3's value, 0x300).
    {{"GETRETV:::LONG", "GETRETV:::POINTER", "GETRETV:::FLOAT", "GETRETV:::FIXED"}, "(MOV_X_EAX)%3",
     "mov DWORD PTR X3,eax"},
    {{"GETRETV:::SHORT"}, "(MOV_X_AX)%3", "mov WORD PTR X3,ax"},
    {{"GETRETV:::CHAR"}, "(MOV_X_AL)%3", "mov BYTE PTR X3,al"},
    {{"GETRETV:::DOUBLE"}, "660F6EC0 660F6ECA 660F62C1 (MOVQ_X_XMM0)%3",
     "movd xmm0,eax; movd xmm1,edx; punpckldq xmm0,xmm1; movq QWORD PTR X3,xmm0"},
    {{"SETRETV:::LONG", "SETRETV:::POINTER", "SETRETV:::FIXED"}, "(MOV_EAX_X)%3", "mov eax,DWORD PTR X3"},
    {{"SETRETV:::SHORT"}, "(MOV_AX_X)%3", "xor eax,eax; mov ax,WORD PTR X3"},
    {{"SETRETV:::CHAR"}, "(MOV_AL_X)%3", "xor eax,eax; mov al,BYTE PTR X3"},
    {{"SETRETV:::DOUBLE"}, "(FLD_X)%3", "fld QWORD PTR X3"},
    {{"SETRETV:::FLOAT"}, "(DFLD_X)%3", "fld DWORD PTR X3"},
    {{"GOTO:::"}, "E9#3", "jmp rel:768"},
    {{"TRUEGOTO:LONG::", "TRUEGOTO:POINTER::", "TRUEGOTO:FIXED::"}, "(MOV_EAX_X)%1 83F800 7405 E9#3",
     "mov eax,DWORD PTR X1; cmp eax,0x0; je rel:5; jmp rel:768"},
    {{"TRUEGOTO:SHORT::"}, "(MOV_AX_X)%1 83F800 7405 E9#3",
     "xor eax,eax; mov ax,WORD PTR X1; cmp eax,0x0; je rel:5; jmp rel:768"},
    {{"TRUEGOTO:CHAR::"}, "(MOV_AL_X)%1 83F800 7405 E9#3",
     "xor eax,eax; mov al,BYTE PTR X1; cmp eax,0x0; je rel:5; jmp rel:768"},
    {{"FALSEGOTO:LONG::", "FALSEGOTO:POINTER::", "FALSEGOTO:FIXED::"}, "(MOV_EAX_X)%1 83F800 7505 E9#3",
     "mov eax,DWORD PTR X1; cmp eax,0x0; jne rel:5; jmp rel:768"},
    {{"FALSEGOTO:SHORT::"}, "(MOV_AX_X)%1 83F800 7505 E9#3",
     "xor eax,eax; mov ax,WORD PTR X1; cmp eax,0x0; jne rel:5; jmp rel:768"},
    {{"FALSEGOTO:CHAR::"}, "(MOV_AL_X)%1 83F800 7505 E9#3",
     "xor eax,eax; mov al,BYTE PTR X1; cmp eax,0x0; jne rel:5; jmp rel:768"},
};

// Conversions that the tables had not carried, added so that every
// conversion the front end accepts has code.
const std::set<std::string> kAddedConversions = {
    "CONV:DOUBLE::CHAR",   "CONV:DOUBLE::SHORT",  "CONV:DOUBLE::POINTER", "CONV:FLOAT::FLOAT",
    "CONV:FLOAT::CHAR",    "CONV:FLOAT::SHORT",   "CONV:FLOAT::POINTER",  "CONV:CHAR::DOUBLE",
    "CONV:CHAR::FLOAT",    "CONV:CHAR::CHAR",     "CONV:CHAR::POINTER",   "CONV:SHORT::DOUBLE",
    "CONV:SHORT::FLOAT",   "CONV:SHORT::SHORT",   "CONV:SHORT::FIXED",    "CONV:SHORT::POINTER",
    "CONV:FIXED::SHORT",   "CONV:POINTER::DOUBLE", "CONV:POINTER::FLOAT", "CONV:POINTER::CHAR",
    "CONV:POINTER::SHORT",
};

// Replaces each occurrence of one text by another, working on its own copy. The text searched for
// must not be empty, since an empty text is found at every position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. With an empty replacement the position stays where it is, which also
  // catches directly neighbouring matches: removing spaces from 8BF5 81C6 gives 8BF581C6.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The expected disassembly with its shorthands written out.
std::string expectedAsm(std::string text, bool dataBlock) {
  // One expected text serves both addressing forms, and only the register name differs. The text
  // mov eax,DWORD PTR X1 becomes mov eax,DWORD PTR [ebp+0x100] for the frame and mov eax,DWORD PTR
  // [ebx+0x100] for the data block.
  const std::string base = dataBlock ? "ebx" : "ebp";
  // The listing shows one nop for each byte 90 that constantsAsNops has put in place of a
  // constant, so a double stands for eight of them and a float for four.
  text = replaceAll(text, "nop*8", "nop; nop; nop; nop; nop; nop; nop; nop");
  text = replaceAll(text, "nop*4", "nop; nop; nop; nop");
  // The three offsets must stay equal to the operand values that emitted() passes to EmitTemplate.
  // If one side changes alone, every expectation with a memory operand fails.
  text = replaceAll(text, "X1", "[" + base + "+0x100]");
  text = replaceAll(text, "X2", "[" + base + "+0x200]");
  text = replaceAll(text, "X3", "[" + base + "+0x300]");
  // The bare X of the piece table has to come after the numbered operands. Replaced earlier, it
  // would also match the first letter of X1 and leave [ebp+0x100]1 behind. The texts inserted so
  // far contain no capital X, so they are not touched here.
  text = replaceAll(text, "X", "[" + base + "+0x100]");
  // What remains is the register on its own, as in mov esi,BASE, where a template computes an
  // address instead of reading memory.
  return replaceAll(text, "BASE", base);
}

// Turns pairs of hex digits into bytes, so 8985 gives 0x89 and 0x85. Spaces must be removed
// beforehand, because they would shift the pairs, and a pair without any hex digit makes stoi
// throw.
std::vector<uint8_t> bytesOfHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Testing i + 1 against the size keeps an empty text from wrapping around below zero, and it
  // leaves out a last digit that has no partner.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The constant embedded after "E808000000 " or "E804000000 ": checked against
// the IEEE value it must hold, then replaced by no-operations.
std::string constantsAsNops(const std::string& text) {
  // Works on the template text before it is emitted, so pieces and placeholders are still in it.
  // The constant has to go because a linear disassembler would read its bytes as instructions and
  // could swallow the pop eax behind it. A text with neither call comes back unchanged.
  std::string out = text;
  // Both calls jump over the constant that follows them. The return address they push is therefore
  // the address of that constant, and the pop eax after it turns this into a pointer to the data.
  // The displacement equals the size of the constant, 8 bytes for a double and 4 for a float.
  for (const char* call : {"E808000000 ", "E804000000 "}) {
    const size_t at = out.find(call);
    if (at == std::string::npos) continue;
    // The fourth character is the low digit of the displacement, 8 or 4. The width counts hex
    // digits, two per byte, which gives 16 or 8.
    const size_t width = call[3] == '8' ? 16 : 8;
    // The searched text is ten digits and one space long, so the constant starts 11 characters
    // after the match.
    const std::vector<uint8_t> data = bytesOfHex(out.substr(at + 11, width));
    if (width == 16) {
      double value;
      // The bytes are copied into the number in memory order, which gives the value the processor
      // loads provided the test itself runs on a little-endian machine.
      memcpy(&value, data.data(), 8);
      // 1024 is two to the power of ten, the scale between FIXED and floating values. It matches
      // the shifts by 0xa and the step 0x400 in the integer templates. 1.0 is the step of the
      // DOUBLE increment and decrement. Which of the two belongs to which key is settled by the
      // comparison of the exact texts, not here.
      EXPECT_TRUE(value == 1024.0 || value == 1.0) << text;
    } else {
      float value;
      memcpy(&value, data.data(), 4);
      // The bytes 00 00 80 3F read as 0x3F800000, which is 1.0 in single precision, the step of
      // the FLOAT increment and decrement.
      EXPECT_EQ(value, 1.0f) << text;
    }
    std::string nops;
    for (size_t i = 0; i < width; i += 2) nops += "90";
    // The replacement has exactly as many digits as the constant, so the call still lands on the
    // pop eax and the listing shows its distance unchanged.
    out.replace(at + 11, width, nops);
  }
  return out;
}

// Shared ground for the table, expansion and emission tests. Google Test builds a new object for
// each test, so code emitted, lengths changed or messages recorded in one test do not reach the
// next. Within a test the code buffer only grows, and for that reason the tests note the length
// before an emission and read back the bytes from there.
class TemplateTablesTest : public ::testing::Test {
 protected:
  // Runs before each test body. Tests must not take the code length to be zero afterwards, so they
  // measure from m_dwCodeLength as they find it.
  void SetUp() override { code.EmitRuntimeHelpers(); }

  // The bytes that EmitTemplate writes for `text` with operand values 0x100,
  // 0x200, 0x300, all in the frame or all in the data block.
  std::vector<uint8_t> emitted(const std::string& text, bool dataBlock) {
    // Three different values, so that swapped operands show up in the listing. They also appear
    // where a template uses a value as a distance: the helper call through %2 reads as rel:512 and
    // the jump through #3 as rel:768.
    const uint32_t values[3] = {0x100, 0x200, 0x300};
    // A flag of 1 selects the ebx form for that operand and 0 the ebp form, so the bool converts
    // directly.
    const int flags[3] = {dataBlock, dataBlock, dataBlock};
    const uint32_t start = code.m_dwCodeLength;
    // This has to be an EXPECT, because the ASSERT macros leave the function with a plain return
    // and cannot be used where a value is returned.
    EXPECT_EQ(code.EmitTemplate(text, values, flags), 1) << text;
    // Copies the bytes between the old and the new length. The chunks a test collects therefore
    // stay as they are while later templates are appended to the same buffer.
    return std::vector<uint8_t>(code.m_pCode + start, code.m_pCode + code.m_dwCodeLength);
  }

  // Declared before the code object, so it is constructed first and destroyed last. Tests read
  // from it what expansion and emission have reported.
  RecordingHost host;
  CMachineCode code;
};

// Looks up each listed piece in both forms, compares the hex texts, and then compares the two
// forms with each other byte by byte. The second step catches a typing error that was made in the
// table and in the list alike, if it breaks the relation between the forms.
TEST_F(TemplateTablesTest, InstructionTableHoldsEveryPieceInBothFormsByteForByte) {
  const compiler::InstructionTemplateTable& pieces = code.m_InstructionTemplates;
  // The list has 41 pieces and each has two forms. Together with the lookups below, the size shows
  // that the table has no entry beyond the listed ones.
  EXPECT_EQ(pieces.size(), 82u);
  for (const PieceCase& p : kPieces) {
    const std::string name = p.name;
    // Stops the test when a key is missing, because at() below would throw instead of naming the
    // piece.
    ASSERT_EQ(pieces.count(name + ":EBP"), 1u) << name;
    ASSERT_EQ(pieces.count(name + ":EBX"), 1u) << name;
    EXPECT_EQ(pieces.at(name + ":EBP").str(), p.ebp) << name;
    EXPECT_EQ(pieces.at(name + ":EBX").str(), p.ebx) << name;
    // The two forms differ in one ModRM byte only: r/m 101 against 011.
    const std::vector<uint8_t> ebp = bytesOfHex(replaceAll(p.ebp, " ", ""));
    // Entries of two instructions contain a space, which would break up the digit pairs.
    const std::vector<uint8_t> ebx = bytesOfHex(replaceAll(p.ebx, " ", ""));
    // The loop indexes both vectors by the length of the first, so unequal lengths must end the
    // test here.
    ASSERT_EQ(ebp.size(), ebx.size()) << name;
    int differing = 0;
    for (size_t i = 0; i < ebp.size(); ++i) {
      if (ebp[i] == ebx[i]) continue;
      ++differing;
      // For MOV_X_EAX the differing bytes are 85 and 83: the low three bits are 5 for ebp and 3
      // for ebx, and the rest is 80 in both, so mode and register field agree. For MOV_ESI_X they
      // are F5 and F3, a register operand without memory access, and the same rule holds with F0
      // as the common part.
      EXPECT_EQ(ebp[i] & 7, 5) << name;
      EXPECT_EQ(ebx[i] & 7, 3) << name;
      EXPECT_EQ(ebp[i] & ~7, ebx[i] & ~7) << name;
    }
    // Zero would mean that both forms use the same base register, and more than one that something
    // besides the base was changed.
    EXPECT_EQ(differing, 1) << name;
  }
}

// Checks the table in both directions. Each listed key must exist with the listed text, and
// afterwards the set of keys in the table must equal the set of listed keys, so an entry added to
// the table alone fails as well.
TEST_F(TemplateTablesTest, OperationTableHoldsExactlyTheListedKeysAndTexts) {
  std::set<std::string> listed;
  for (const TemplateCase& t : kTemplates) {
    for (const char* key : t.keys) {
      // insert() answers false for a key that is already in the set. Without this check a key
      // listed in two rows would go unnoticed in the set comparison, which sees each key once.
      EXPECT_TRUE(listed.insert(key).second) << "listed twice: " << key;
      auto it = code.m_CodeTemplates.find(key);
      // The iterator is dereferenced in the next step, so a missing key must stop the test.
      ASSERT_NE(it, code.m_CodeTemplates.end()) << key;
      EXPECT_EQ(it->second.str(), t.text) << key;
    }
  }
  std::set<std::string> inTable;
  for (const auto& [key, text] : code.m_CodeTemplates) inTable.insert(key.str());
  // The loop over the list cannot see keys that only the table has. Comparing the sets does, and
  // it prints the keys on either side when they differ.
  EXPECT_EQ(inTable, listed);
  // 201 keys over 41 operations, and the conversions added to them.
  EXPECT_EQ(code.m_CodeTemplates.size(), 201u + kAddedConversions.size());
  // The total of 201 + 21 = 222 would stay the same if one added conversion were exchanged for
  // some other key, so each of them is looked up by name.
  for (const std::string& key : kAddedConversions) EXPECT_EQ(inTable.count(key), 1u) << key;
  std::set<std::string> operations;
  // The operation is the part before the first colon. P_ADD and ADD count as two operations, and
  // GOTO::: yields GOTO.
  for (const std::string& key : inTable) operations.insert(key.substr(0, key.find(':')));
  EXPECT_EQ(operations.size(), 41u);
}

// Builds the keys from the type words instead of reading them from the list above, so a gap shows
// even if table and list both lack the same conversion. Seven words give 49 pairs, among them each
// type to itself. ARRAY occurs only as a source.
TEST_F(TemplateTablesTest, EveryConversionTheFrontEndAcceptsHasATemplate) {
  // Any two of these convert into each other; an array converts to LONG and
  // to a pointer.
  const char* const words[] = {"FIXED", "LONG", "DOUBLE", "FLOAT", "CHAR", "SHORT", "POINTER"};
  for (const char* from : words)
    for (const char* to : words)
      EXPECT_EQ(code.m_CodeTemplates.count(std::string("CONV:") + from + "::" + to), 1u) << from << " -> " << to;
  EXPECT_EQ(code.m_CodeTemplates.count("CONV:ARRAY::LONG"), 1u);
  EXPECT_EQ(code.m_CodeTemplates.count("CONV:ARRAY::POINTER"), 1u);
}

// Emits each piece with its operand, disassembles all chunks in one call and compares the listings
// by index. The two vectors are filled in step, first the frame form of each piece and then the
// data-block form, so entry i of one always belongs to entry i of the other.
TEST_F(TemplateTablesTest, EveryPieceDisassemblesToItsInstruction) {
  // A machine without the disassembler fails the test instead of passing it without any
  // comparison.
  ASSERT_TRUE(disassembly::available()) << "objdump (binutils) is required; tools/install-deps.sh installs it";
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<std::string> expected;
  for (bool dataBlock : {false, true}) {
    for (const PieceCase& p : kPieces) {
      const std::string name = p.name;
      std::string text = "(" + name + ")%1";
      // This compare instruction ends in an immediate of one byte. Without it the instruction
      // would be incomplete and the chunk could not decode as expected.
      if (name == "CMP_X_0") text += " 00";
      // The immediate of this store has four bytes in little-endian order, so 07000000 is listed
      // as 0x7. It follows the displacement, which is why it stands after the placeholder.
      if (name == "MOV_X_I") text += " 07000000";
      chunks.push_back(emitted(text, dataBlock));
      expected.push_back(expectedAsm(p.asmText, dataBlock));
    }
  }
  const std::vector<std::string> listed = disassembly::disassembleChunks(chunks);
  // Index by index comparison needs one listing per chunk, so a different count ends the test
  // before an element is read out of range.
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], expected[i]);
}

// Goes through the operation table key by key in both addressing forms. It emits the text found in
// the table, not the one in the list, so what is disassembled is what the compiler would use.
TEST_F(TemplateTablesTest, EveryOperationTemplateDisassemblesToItsInstructions) {
  ASSERT_TRUE(disassembly::available()) << "objdump (binutils) is required; tools/install-deps.sh installs it";
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<std::string> expected;
  for (bool dataBlock : {false, true}) {
    for (const TemplateCase& t : kTemplates) {
      for (const char* key : t.keys) {
        auto it = code.m_CodeTemplates.find(key);
        ASSERT_NE(it, code.m_CodeTemplates.end()) << key;
        // Embedded constants are checked and blanked out first. Templates without such a constant
        // pass through unchanged.
        chunks.push_back(emitted(constantsAsNops(it->second.str()), dataBlock));
        // The key travels at the end of the expected text, so that a failure can name it although
        // the comparison happens only after all chunks are disassembled.
        expected.push_back(expectedAsm(t.asmText, dataBlock) + "   <- " + key);
      }
    }
  }
  const std::vector<std::string> listed = disassembly::disassembleChunks(chunks);
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    // The separator is six characters long, three spaces, an arrow of two characters and one
    // space, and the key starts right behind it.
    const std::string key = expected[i].substr(expected[i].find("   <- ") + 6);
    // Only the part before the separator is compared, since the listing knows nothing of the key.
    EXPECT_EQ(listed[i], expected[i].substr(0, expected[i].find("   <- "))) << key;
  }
}

// Checks expansion alone, before any bytes are written. Each piece name is replaced by its hex
// text, while placeholders, raw digits and spaces stay where they were.
TEST_F(TemplateTablesTest, ExpansionPicksTheFormOfTheOperandAfterEachPiece) {
  // Index 0 belongs to operand 1. With only that flag set, the load of operand 1 becomes 8B83 with
  // ebx, while operands 2 and 3 keep the ebp forms 8B8D and 8985.
  const int flags[3] = {1, 0, 0};
  EXPECT_EQ(code.ExpandTemplate("(MOV_EAX_X)%1 (MOV_ECX_X)%2 03C1 (MOV_X_EAX)%3", flags).str(),
            "8B83%1 8B8D%2 03C1 8985%3");
  // A piece directly followed by the next piece takes the operand of the
  // placeholder after it.
  const int third[3] = {0, 0, 1};
  // The first piece is followed by %3, whose flag is set, so it becomes 8BB3. The second is
  // followed by %1 and stays 8B85. If flags were handed out in the order of the pieces, the result
  // would begin with 8BB5. The text also shows that %3 ends after one digit, with 8B following as
  // code.
  EXPECT_EQ(code.ExpandTemplate("(MOV_ESI_P)%3(MOV_EAX_X)%1 8906", third).str(), "8BB3%38B85%1 8906");
  // Both expansions found all their pieces, so nothing was reported.
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(TemplateTablesTest, EmissionWritesPlaceholdersAsLittleEndianWords) {
  const int flags[3] = {0, 0, 0};
  // All bytes of the two used values differ, so a wrong byte order or a mixed-up operand cannot go
  // unseen. The template has no %2, and the middle value is not written.
  const uint32_t values[3] = {0x11223344, 0, 0x55667788};
  const uint32_t start = code.m_dwCodeLength;
  ASSERT_EQ(code.EmitTemplate(code.m_CodeTemplates.at("GETPVALUE:POINTER::LONG"), values, flags), 1);
  const std::vector<uint8_t> bytes(code.m_pCode + start, code.m_pCode + code.m_dwCodeLength);
  // The 14 bytes are 8B B5 with operand 1, then 8B 06, then 89 85 with operand 3. Each value
  // appears with its lowest byte first, so 0x11223344 is written as 44 33 22 11.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x8B, 0xB5, 0x44, 0x33, 0x22, 0x11, 0x8B, 0x06, 0x89, 0x85, 0x88, 0x77,
                                         0x66, 0x55}));
  // Spaces only separate; two in a row change nothing.
  const uint32_t next = code.m_dwCodeLength;
  ASSERT_EQ(code.EmitTemplate("E804000000 0000803F  58", values, flags), 1);
  EXPECT_EQ(std::vector<uint8_t>(code.m_pCode + next, code.m_pCode + code.m_dwCodeLength),
            (std::vector<uint8_t>{0xE8, 0x04, 0, 0, 0, 0, 0, 0x80, 0x3F, 0x58}));
  // A jump field is recorded where its value is written.
  code.m_JumpFields.clear();
  // The list was cleared just before, so the comparison below sees only the field of this one
  // jump.
  const uint32_t jump = code.m_dwCodeLength;
  ASSERT_EQ(code.EmitTemplate("E9#3", values, flags), 1);
  // The recorded position is that of the 32-bit field, one byte behind the opcode E9, and not that
  // of the instruction.
  EXPECT_EQ(code.m_JumpFields, std::vector<uint32_t>{jump + 1});
  // An empty text emits nothing and answers 0.
  const uint32_t before = code.m_dwCodeLength;
  // The answer 0 is also given when the code limit is exceeded, so on its own it does not tell the
  // two cases apart. The unchanged length shows that nothing was written.
  EXPECT_EQ(code.EmitTemplate("", values, flags), 0);
  EXPECT_EQ(code.m_dwCodeLength, before);
}

// Checks the jump distance for operands in the data block. The conditional jump has a fixed
// distance of 10, which must equal the size of the store behind it: two bytes C7 83, four of
// displacement and four of immediate. Were the store longer or shorter, the jump would land inside
// an instruction or pass beyond the template.
TEST_F(TemplateTablesTest, GlobalComparisonResultStillSkipsExactlyTheStoreOfZero) {
  const uint32_t values[3] = {0x10, 0x20, 0x30};
  const int flags[3] = {1, 1, 1};
  // The keys cover three shapes: GT jumps on je, EQ on jnp, and LT is GT with its operands
  // swapped. For EQ the mask 0x44 keeps two condition bits. Equal values leave 0x40, one bit, so
  // parity is odd, jnp jumps and the 1 stays. Unequal values leave no bit and a NaN leaves both,
  // parity is even, and the 0 is stored.
  for (const char* key : {"GT:DOUBLE:DOUBLE:LONG", "EQ:FLOAT:FLOAT:LONG", "LT:DOUBLE:DOUBLE:LONG"}) {
    // Taken anew for each key, since every round appends to the same buffer.
    const uint32_t start = code.m_dwCodeLength;
    ASSERT_EQ(code.EmitTemplate(code.m_CodeTemplates.at(key), values, flags), 1);
    const uint8_t* b = code.m_pCode + start;
    const uint32_t length = code.m_dwCodeLength - start;
    // ... jcc 0A, then C7 83 <disp> <imm> as the last 10 bytes.
    EXPECT_EQ(b[length - 10], 0xC7) << key;
    EXPECT_EQ(b[length - 9], 0x83) << key;
    // The byte directly before the last store is the distance of the jump, at offset 28 of the 39
    // bytes.
    EXPECT_EQ(b[length - 11], 0x0A) << key;
    // The load and the compare take 6 bytes each, so the store of 1 begins at offset 12. It stands
    // ahead of the test and is not skipped, which makes 1 the result unless the second store
    // overwrites it.
    EXPECT_EQ(b[12], 0xC7) << key;
    EXPECT_EQ(b[13], 0x83) << key;
  }
}

// An unknown piece does not stop the emission. It expands to nothing, a message is recorded, and
// the placeholder and the bytes after it are still written, with 1 as the answer. Callers cannot
// tell from the answer that a piece was missing.
TEST_F(TemplateTablesTest, MissingPieceIsReportedAndTheRestEmitted) {
  const uint32_t values[3] = {1, 2, 3};
  const int flags[3] = {0, 0, 0};
  const uint32_t start = code.m_dwCodeLength;
  ASSERT_EQ(code.EmitTemplate("(NO_SUCH)%1 C3", values, flags), 1);
  // The message gives the full key with its form suffix, here EBP because the flag of operand 1 is
  // 0.
  EXPECT_EQ(host.joinedMessages(), "NO_SUCH:EBP not found\n");
  // The opcode bytes are absent, but the value 1 still takes its four bytes and C3 follows.
  EXPECT_EQ(std::vector<uint8_t>(code.m_pCode + start, code.m_pCode + code.m_dwCodeLength),
            (std::vector<uint8_t>{1, 0, 0, 0, 0xC3}));
}

TEST_F(TemplateTablesTest, CodeLimitIsCheckedBeforeAnythingIsWritten) {
  const uint32_t values[3] = {0, 0, 0};
  const int flags[3] = {0, 0, 0};
  // Sets the length directly, so that the limit is near without emitting megabytes of code first.
  code.m_dwCodeLength = compiler::CodeLimit - 512;
  // 4 x 200 + 256 passes the 512 bytes left; 4 x 50 + 256 = 456 does not.
  EXPECT_EQ(code.EmitTemplate(std::string(200, '9'), values, flags), 0);
  // The refusal comes before the first byte, so no partial template is left behind.
  EXPECT_EQ(code.m_dwCodeLength, compiler::CodeLimit - 512);
  EXPECT_NE(host.joinedMessages().find("\nSyntax error: Code exceeds limit (normally 6 MB)"), std::string::npos);
  // A refusal does not block later calls: a shorter text whose bound fits is accepted on the same
  // object.
  EXPECT_EQ(code.EmitTemplate(std::string(50, '9'), values, flags), 1);
  // Fifty digits make 25 bytes, and the length grows by exactly that number, not by the bound of
  // 456 used for the check.
  EXPECT_EQ(code.m_dwCodeLength, compiler::CodeLimit - 512 + 25);
}

}  // namespace
