// The code generator's two template tables. CodeTemplateTable maps an
// operation and its operand types ("ADD:LONG:LONG:LONG") to a template text of
// hexadecimal byte pairs with operand placeholders; InstructionTemplateTable
// maps a piece name and an addressing form ("MOV_EAX_X:EBP") to the bytes of one
// small instruction that a template names in brackets. Both are built from the
// literal texts here, once per CMachineCode, and never changed afterwards.
//
// Template text syntax:
//   "8B C0"   byte pairs, upper-case hexadecimal; spaces are only separators;
//   "%n"      the 4-byte little-endian value of operand n (1..3);
//   "#n"      the same, and the field is a jump field patched at the end of the
//             code to the rel32 of the quadruple position it holds;
//   "(NAME)"  the piece NAME, in its ":EBP" form for an operand in the frame or
//             its ":EBX" form for an operand in the data block (the operand is
//             the one of the first placeholder after the piece).
#pragma once
#include <map>

#include "compiler/back/mfc_string.h"

namespace compiler {

// Piece name ":EBP" or ":EBX" to its bytes; each piece is followed in use by a
// 4-byte displacement or immediate.
using InstructionTemplateTable = std::map<mfc_rep::String, mfc_rep::String>;
// Operation ":" type 1 ":" type 2 ":" result type to a template text. Types are
// the operands' type words ("POINTER", "ARRAY", "STRUCT@n" ...), empty for an
// operand that is not a symbol.
using CodeTemplateTable = std::map<mfc_rep::String, mfc_rep::String>;

// Fills both tables. Entries are written in a fixed order; a key written twice
// keeps the later text.
void InitCodeTemplates(CodeTemplateTable& codeTemplates, InstructionTemplateTable& pieces);

// Replaces every "(NAME)" of `text` by its piece, choosing the ":EBX" form when
// the addressing flag of the operand named by the next "%n" is set. A name the
// table lacks is reported as NAME + " not found\n" through WriteMessage and
// dropped from the text.
mfc_rep::String ExpandTemplate(const InstructionTemplateTable& pieces, const mfc_rep::String& text,
                               const int flags[3]);

}  // namespace compiler
