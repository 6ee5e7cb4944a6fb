// The preprocessor: carries out the directive lines that the scanner hands on
// (conditionals, definitions and their removal, includes, pragmas) while the
// script is scanned, and the end of each included file or macro expansion.
// Definitions live in the symbol table's working define map; included files and
// expansions are fed back to the scanner through its input layer. Errors are
// reported at the current file and line and fail the compilation. The
// preprocessor's state belongs to the compiler object (CCompiler::preprocessor,
// CCompiler::sourceLine), which every entry here is handed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCompiler;

// Directive kinds handed to PreCompile.
enum DirectiveKind {
  kDirectiveIfdef = 0,
  kDirectiveIfndef = 1,
  kDirectiveUndef = 2,
  kDirectiveInclude = 3,
  kDirectiveDefine = 4,
  kDirectiveElse = 5,
  kDirectiveEndif = 6,
  kDirectivePragma = 7,
};

// Bits of the pragma flag word: the pointer bit is read by the calls and member
// access, the zero bit is written into the intermediate-code text.
enum PragmaFlag {
  kPragmaZero = 1,
  kPragmaPointer = 2,
  kPragmaDefault = 4,
};

// What an include or a macro expansion interrupted, restored when it ends.
struct SavedInput {
  int32_t line;
  bool isFile;               // an included file, not a macro expansion
  size_t conditionalDepth;   // open conditionals when the file began
};

// The preprocessor's state of one compilation, a part of the compiler object.
struct PreprocessorState {
  // 1 while a false conditional is open: the scanner then drops source text.
  int32_t skipFlag = 0;
  // PragmaFlag bits; cleared when a parse starts. The zero bit reaches code
  // generation in the intermediate-code text (kZeroFrameField).
  int32_t pragmaFlags = 0;
  std::vector<int32_t> conditionals;  // 1 true, 0 false; innermost last
  std::vector<SavedInput> savedInputs;
  bool expansionStopped = false;  // set by a recursive or unterminated use
};

// Carries out one directive line; comments in the text become blanks and
// white space is cut from both ends first.
int PreCompile(CCompiler& compiler, const std::string& text, int kind);
// The argument of "#include": finds the file and makes it the scanner's input.
// Returns 1 when a file was pushed.
int PreprocessInclude(CCompiler& compiler, const std::string& text);
// True when the file is one of the program's own headers (its include
// folder), which the script's author did not write.
bool isProgramHeader(const std::string& path);
// The argument of "#define".
int HandleDirective(CCompiler& compiler, const std::string& text);
// The argument of "#pragma".
int handlePragma(CCompiler& compiler, const std::string& text);

// The scanner's end-of-input hook: resumes the input below the finished one
// (0), or reports the real end (1). An input file that ends inside an open
// conditional fails the compilation with "missing #endif".
int preprocessorEndOfInput(CCompiler& compiler);

// Empties the conditional stack, the saved lines and the input stack; clears
// the skip flag.
void resetPreprocessorState(CCompiler& compiler);
