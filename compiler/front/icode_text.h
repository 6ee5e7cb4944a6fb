// The intermediate-code text: the one text the front end hands to the back end.
// CR LF lines, ";" fields; the symbol-table block framed by its markers, an empty
// line, then the code block with one quadruple per position (position 0 is
// never used and is written as ";;;"). This header is the one definition of the
// markers and section headers; the writer lives here, the readers in the back
// end follow it.
#pragma once
#include <cstdint>
#include <map>
#include <string>

inline constexpr const char* kCrLf = "\r\n";
inline constexpr const char* kSymbolTableBegin = "#SYMBOLTABLE_BEGIN#";
inline constexpr const char* kSymbolTableEnd = "#SYMBOLTABLE_END#";
inline constexpr const char* kCodeBegin = "#CODE_BEGIN#";
inline constexpr const char* kCodeEnd = "#CODE_END#";
inline constexpr const char* kStructuresHeader = "##Structures";
inline constexpr const char* kLocalFunctionHeader = "##LocalFunction";
inline constexpr const char* kGlobalHeader = "##Global";
inline constexpr const char* kStaticHeader = "##Static";
inline constexpr const char* kDynamicHeader = "##Dynamic";
inline constexpr const char* kFunctionEndHeader = "##FunctionEnd";
// A further field of the definition of every function the script defines
// (its line under "##LocalFunction") when the compilation's zero pragma is
// set: the function's frame is cleared at entry.
inline constexpr const char* kZeroFrameField = "ZERO";

// Quadruple store: key 4 * position + field (0 operation, 1 operand 1,
// 2 operand 2, 3 result).
using QuadrupleStore = std::map<int32_t, std::string>;

inline int32_t quadrupleKey(int32_t position, int field) { return 4 * position + field; }

// One line per position 0 .. count-1: the four fields joined by ";", CR LF. A
// field that was never stored is written empty.
std::string writeCodeBlock(const QuadrupleStore& store, int32_t count);

// The whole frame around the two blocks.
std::string assembleICodeText(const std::string& symbolBlock, const std::string& codeBlock);

// True when the text starts with the symbol-table marker, so it already is
// intermediate code.
bool isICodeText(const std::string& text);
