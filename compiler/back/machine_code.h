// CMachineCode: the code generator of one load. It owns the two template
// tables, the symbol map of the script being loaded, its data block and a code
// buffer of CodeLimit bytes, and turns each quadruple line of the intermediate
// code into 32-bit x86 code appended to that buffer. The loader drives it line
// by line and packs data block and code into the code image.
//
// Conventions of the generated code, relied on by the linker, the debugger and
// the host:
// - EBX holds the data block's address in every script function (the prologue
//   computes it from the fixed distance of the data block before the code);
//   globals, statics, constants and function slots are [EBX + data offset].
// - EBP is the lowest address of the frame: parameters copied from the
//   caller's pushes at offsets 0 up, then the locals: [EBP + frame offset].
// - The prologue pushes EBP, EBX, ESI, EDI and the epilogue pops them; EAX,
//   ECX, EDX, ESI, EDI are scratch inside a body.
// - Arguments are 4-byte words pushed last first; CHAR and SHORT zero-extended,
//   DOUBLE as two words, high word first.
// - Results in EAX (AX, AL); a script function leaves FLOAT and DOUBLE in
//   ST(0); after a call returning FLOAT or DOUBLE the caller stores ST(0)
//   into the result's temporary, or moves it into EAX or EDX:EAX.
// - "stdcall" callees remove their parameters (ret imm16); after a "cdecl"
//   call the caller adds the pushed bytes to ESP.
// - Script functions are called relative (E8); every other function through
//   its 32-bit slot in the data block, which the linker fills.
//
// One generator at a time: it reads and writes process-wide words (CodeLimit,
// the current function position, the abort, debug and position trace words)
// without locks. Failures are reported through WriteMessage, never thrown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/back/debug_info.h"
#include "compiler/back/instruction_templates.h"
#include "compiler/back/mfc_string.h"
#include "compiler/back/symbol_table_reader.h"

namespace compiler {

// Size of the code buffer of every load and the bound that each emission
// checks; 0x600000 until a load replaces it.
extern uint32_t CodeLimit;

// Position of the latest "BeginFunction" quadruple generated.
extern int32_t currentFunctionPosition;

class CMachineCode {
 public:
  // Bytes pushed and arguments counted since the last call, and the argument
  // signature: three bits per argument, the last pushed in the lowest bits
  // (CHAR 1, SHORT 2, FIXED 3, LONG 4, FLOAT 5, DOUBLE 6, POINTER 7); with
  // more than ten arguments the first ones' bits are shifted out (unsigned:
  // the shift wraps).
  // After a host call that returns FLOAT or DOUBLE: the result's size (4 or
  // 8) while it still waits in ST(0) for the next quadruple, else 0.
  struct CallState {
    int32_t bytesPushed = 0;
    int32_t argumentCount = 0;
    uint32_t ArgumentSignature = 0;
    int32_t resultInST0 = 0;
  };

  // Builds both template tables.
  CMachineCode();
  CMachineCode(const CMachineCode&) = delete;
  CMachineCode& operator=(const CMachineCode&) = delete;
  // Frees the code buffer and the data block.
  virtual ~CMachineCode();

  // Reads a whole intermediate-code text, split at CR LF; empty lines are
  // skipped. Returns 1 when every line was read and the text ended outside
  // its blocks, 0 when a quadruple failed, the host aborted or the text
  // stopped inside a block. Writes a progress dot every 50001 lines read by
  // the process.
  int ReadICodeText(const mfc_rep::String& text);

  // One line of the text: the four block markers switch the reader state;
  // symbol-table lines go to the symbol map, code lines to
  // GenerateFunctionCode, with their position's code offset recorded first.
  // A failed quadruple sets the reader state to -1. Returns 0.
  int ReadICodeLine(const mfc_rep::String& line);

  // At the start of the code: allocates the code buffer (CodeLimit bytes),
  // resets code length, quadruple position, line counter and jump list, and
  // emits the stack probe (offset 0) and the float-to-integer helper behind
  // it. Returns 0.
  int EmitRuntimeHelpers();

  // Turns one quadruple line ("op;operand1;operand2;result") at the current
  // quadruple position into code. Returns 1, or 0 when generation must stop:
  // the abort flag is set, or the line cannot be generated (reported at the
  // quadruple's source line). The caller records the position's code offset
  // in ICodeToMac before and advances the position after.
  int GenerateFunctionCode(const mfc_rep::String& line);

  // Writes "Syntax error: " + message at the source line of the current
  // quadruple position. Returns 0.
  int ReportCodeError(const mfc_rep::String& message);

  // "(NAME)" pieces of `text` in the forms the flags pick (1: data block).
  mfc_rep::String ExpandTemplate(const mfc_rep::String& text, const int flags[3]) const;

  // Appends the bytes of a template text. Returns 1 when they were appended,
  // 0 when the text is empty or the code limit would be passed (reported).
  int EmitTemplate(const mfc_rep::String& text, const uint32_t values[3], const int flags[3]);

  // At the end of the code: every jump field, which holds a target quadruple
  // position, becomes the rel32 from the field's end to that position's code
  // (ICodeToMac; an unknown position counts as code offset 0). Empties the
  // jump list.
  void patchJumpFields();

  // Fields, in the order of the record; the loader works on them directly.
  CodeTemplateTable m_CodeTemplates;
  InstructionTemplateTable m_InstructionTemplates;
  DebugInfo m_DebugInfo;
  int32_t m_nICodePos = 0;               // position of the line being generated
  std::vector<uint32_t> m_JumpFields;    // code offsets of 4-byte jump fields
  CallState m_CallState;
  uint8_t* m_pDataBlock = nullptr;       // from CMachineSymbolMap::buildDataBlock (malloc)
  uint32_t m_dwDataSize = 0;
  uint32_t m_dwCodeLength = 0;
  uint8_t* m_pCode = nullptr;            // CodeLimit bytes
  int32_t m_nReaderState = 0;
  uint32_t m_dwEntryOffset = 0;          // code offset of main or WinMain
  int32_t m_nLineCounter = 0;
  uint32_t m_dwStackProbeOffset = 0;
  uint32_t m_dwFloatToIntOffset = 0;
  int32_t m_bMainFlag = 0;
  CMachineSymbolMap m_SymbolMap;
  // Quadruple lines read but not yet generated (without debugging).
  std::vector<mfc_rep::String> m_PendingLines;

 private:
  // One field of a quadruple as code generation sees it.
  struct Operand {
    mfc_rep::String text;
    bool known = false;      // the field names a symbol
    CMachineSymbol symbol;   // a copy, when known
    uint32_t value = 0;      // the symbol's offset; 0 for a non-symbol
    int flag = 0;            // 1 when the symbol lives in the data block
    int32_t number = 0;      // the field as a decimal number, for a non-symbol

    const mfc_rep::String& type() const { return symbol.strType; }
  };

  struct Quadruple {
    mfc_rep::String op;
    Operand operand[3];
    mfc_rep::String key;
    mfc_rep::String templateText;

    uint32_t values[3] = {0, 0, 0};
    int flags[3] = {0, 0, 0};
  };

  // What the peephole pass decided for one quadruple of a function (see
  // peephole.cpp). kNone: generated as it stands. kText: exactly `text` with
  // `values` and `flags` is emitted (an empty text emits nothing). kPushEax: a
  // PUSH whose value the quadruple before left in EAX. kPushST0: a DOUBLE or
  // FLOAT PUSH whose value the last quadruple before it that is no integer
  // PUSH left in ST(0).
  struct Rewrite {
    enum Kind { kNone, kText, kPushEax, kPushST0 };
    int kind = kNone;
    std::string text;  // template text without spaces
    uint32_t values[3] = {0, 0, 0};
    int flags[3] = {0, 0, 0};
    std::string names[3];  // the symbol each placeholder stands for ("" none)
    bool exactInST0 = false;  // a stored FLOAT or DOUBLE result is a value loaded as it is
  };

  // Without debugging, the quadruples of one function are read first and
  // generated together, so that the peephole pass sees the whole function.
  // Returns false when a quadruple failed (the reader then stops).
  bool generatePendingLines();
  // Pads the data block so that the code starts on a page of the image.
  void padDataBlock();
  // One code line at the current position: its code offset recorded, then
  // generated; a failure sets the reader state to -1. Advances the position.
  // `read`: the line's quadruple when it was read already.
  bool generateLine(const mfc_rep::String& line, Quadruple* read = nullptr);
  // GenerateFunctionCode of a quadruple already read.
  int generateQuadruple(Quadruple& q);
  // The peephole pass's work on one function (peephole_plan.h).
  class RewritePlan;
  // The rewrite of each of the quadruples of one function (peephole.cpp).
  void planRewrites(const std::vector<Quadruple>& quadruples, std::vector<Rewrite>& rewrites) const;
  bool plainRewrite(const Quadruple& q, Rewrite& r) const;
  bool constantValue(const Operand& operand, uint32_t* value) const;
  // The rewrite of the quadruple being generated; null: none.
  const Rewrite* m_pRewrite = nullptr;

  // Emits `text` with explicit operand values; false only when the code limit
  // stopped it (an empty text emits nothing and is no failure).
  bool emit(const mfc_rep::String& text, const uint32_t values[3], const int flags[3]);
  bool emit(const mfc_rep::String& text, uint32_t value1 = 0, int flag1 = 0);
  bool emitOperands(const mfc_rep::String& text, const Quadruple& q);

  int readQuadruple(const mfc_rep::String& line, Quadruple& q) const;
  void recordDebugMark(const Quadruple& q);
  int beginFunction(const Quadruple& q);
  int endFunction(const Quadruple& q);
  int truncatingConversion(const Quadruple& q);
  int pushArgument(const Quadruple& q);
  int callFunction(const Quadruple& q, bool local);
  int takeResultFromST0(const Quadruple& q);
  // The size of the FLOAT (4) or DOUBLE (8) result that a call of `callee`
  // leaves in ST(0); 0 for any other result.
  static int32_t resultSizeInST0(const CMachineSymbol& callee);
  // Whether GETRETV `q`, generated right after `call`, stores the call's
  // result from ST(0) (takeResultFromST0), as it does without debugging.
  static bool takesResultFromST0(const Quadruple& call, const Quadruple& q);
  // A FLOAT or DOUBLE call result still in ST(0) goes to EAX or EDX:EAX;
  // false only when the code limit stopped it.
  bool popResultFromST0();
  int compareStrings(const Quadruple& q);
  int pushStringOperand(const Operand& operand, int number);
  bool isArrayParameter(const Operand& operand) const;
};

}  // namespace compiler
