// The macro reader: comment stripping of directive texts, the definition parser
// of "#define" lines, pragmas and host-set symbols, and the argument
// substitution of function-like macros. A function-like definition is stored
// as "{$NNN}" (its parameter count) followed by its body, in which each use of
// parameter i is written "[$i]".
#pragma once
#include <string>

class CBaseLexer;

// Result codes of parseDefinition.
enum DefinitionResult {
  kNotADefinition = 0,
  kObjectLike = 1,
  kFunctionLike = 2,
};

// Every comment of the text becomes one blank.
std::string stripComments(const std::string& text);

// Parses "name body" or "name(p1, p2) body". Returns a DefinitionResult; on 1
// and 2 `name` and `definition` hold the name and the stored definition text.
int parseDefinition(const std::string& text, std::string& name, std::string& definition);

// Reads the parenthesised arguments of a macro use from `source` (positioned
// after the macro name) and returns the body of `definition` with each marker
// replaced by its argument, blanks cut from both ends. A marker without an
// argument stays in the text.
std::string substituteMacroArguments(const std::string& definition, CBaseLexer& source);

// Blank, tab, line feed, carriage return and vertical tab cut from both ends.
std::string trimWhitespace(const std::string& text);
