// The scanner: script characters to tokens for the parser. It recognises the
// preprocessor's directive lines and hands them on, replaces defined names by
// their definitions, tells type names from identifiers, and counts the current
// source line and column. Token codes below 257 are single characters; the
// codes here are shared with the grammar.
#pragma once
#include <cstdint>
#include <string>

// In a namespace of their own, so that a generated parser's token enum can
// carry the same names.
namespace token {
enum Code {
  INTEGER_CONSTANT = 257,
  CHAR_CONSTANT = 258,
  IDENTIFIER = 259,
  STRING_LITERAL = 260,
  FLOAT_CONSTANT = 261,
  TYPE_NAME = 262,
  BREAK = 264,
  CASE = 265,
  CHAR = 266,
  CONTINUE = 268,
  DEFAULT = 269,
  DO = 270,
  DOUBLE = 271,
  ELSE = 272,
  ENUM = 273,
  CDECL = 274,
  STDCALL = 275,
  EXTERN = 277,
  FLOAT = 278,
  FOR = 279,
  GOTO = 280,
  IF = 281,
  INT = 282,
  LONG = 283,
  RETURN = 285,
  SHORT = 286,
  EXIT = 288,
  FIXED = 291,
  SIZEOF = 292,
  STATIC = 293,
  STRUCT = 294,
  SWITCH = 295,
  TYPEDEF = 296,
  UNION = 297,
  VOID = 299,
  WHILE = 301,
  DEC_OP = 308,
  LEFT_OP = 309,
  RIGHT_OP = 310,
  LE_OP = 311,
  GE_OP = 312,
  EQ_OP = 313,
  NE_OP = 314,
  AND_OP = 315,
  OR_OP = 316,
  PTR_OP = 317,
  INC_OP = 318,
  MUL_ASSIGN = 319,
  DIV_ASSIGN = 320,
  MOD_ASSIGN = 321,
  ADD_ASSIGN = 322,
  SUB_ASSIGN = 323,
  LEFT_ASSIGN = 324,
  RIGHT_ASSIGN = 325,
  AND_ASSIGN = 326,
  XOR_ASSIGN = 327,
  OR_ASSIGN = 328,
  ELLIPSIS = 334,
  TRIPLE_EQ = 354,
};
}  // namespace token

// The next token's code, 0 at the real end of input (or once the host has
// asked to stop).
int nextToken();
// The value of the token nextToken delivered last: for names and literals a
// pointer to the spelled text, kept by the compiler object until the parse
// ends; for operators the code; for a single character the character; for
// `int` the number written after it, or 16.
intptr_t scannerTokenValue();
// True once the host's answer to a message asked to stop: the scanner then
// delivers the end of input for the rest of the parse.
bool scannerStoppedByHost();
// True once an error ended the input (a comment or string that is not closed,
// an include file that is missing): the parser reports nothing more.
bool scannerInputEndedByError();
// Ends the input at the next token: an error was reported after which the
// rest of the script would only give errors that follow from it.
void endInputAfterError();
// What a syntax error at the current token should add to "syntax error": where
// a string that runs over lines opens, the brace that the end of the script
// leaves open, or the line of the token before this one when it lies on
// another line. Empty when there is nothing to add.
std::string syntaxErrorNote();

// The column after the last consumed character and the text of the current
// line so far (at most 2559 characters are kept).
int32_t scannerColumn();
const std::string& scannerLineText();
// Column and line text back to the start, normal start condition, no stop.
void resetScannerPosition();
