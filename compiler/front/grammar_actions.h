// Helpers of the grammar's actions (grammar.y): the texts of constants, type
// texts with their pointer levels, parameter lists and structure members. They
// only build texts and generated constants; every name they hand to the parser
// is a kept copy of the compiler object (freed after the parse).
#pragma once
#include <cstdint>
#include <string>

class CCompiler;

namespace grammar {

// Forgets the base types of the last parse.
void startParse();

// Generated constants for the literal tokens, as their spelled texts come.
char* stringConstant(CCompiler& compiler, const char* literal);
char* charConstant(CCompiler& compiler, const char* literal);
char* integerConstant(CCompiler& compiler, const char* text);
char* floatConstant(CCompiler& compiler, const char* text);
// "LONG;SIZEOF:" + type; a structure named in it is marked as used, so that
// its layout is written.
char* sizeofConstant(CCompiler& compiler, const std::string& type);
// The value of a character constant as the machine's C compiler gives it:
// escapes decoded, one character as a signed char, several packed from the
// first to the last.
int32_t charCode(const char* literal);
// An item of a brace initialiser list: the integer or float text as written,
// "-" before it for a negative one (a negative hexadecimal one in decimal), a
// character constant as its code in decimal.
char* listConstant(CCompiler& compiler, const char* text, bool negative);

// The type with `stars` more pointer levels. The type it was made from stays
// its base type: in "int *p, q" the name q takes the base type.
char* pointerType(CCompiler& compiler, const char* type, intptr_t stars);
std::string baseType(const char* type);

// Parameter lists: the types joined by ",". The names of the parameters of the
// header being read collect here, each followed by ";" (an unnamed parameter
// leaves an empty name).
char* firstParameter(CCompiler& compiler, const char* type, const char* name);
char* nextParameter(CCompiler& compiler, const char* list, const char* type, const char* name);
// An empty parameter list: no names.
void clearParameterNames();
// The names collected for the header just read; the collection is emptied.
std::string takeParameterNames();
// The parameter types for a declaration: a list of the one type VOID is none.
std::string parameterTypes(const char* list);

// A structure member entry: "name;type", or "name;ARRAY(type);;dimensions".
char* memberEntry(CCompiler& compiler, const std::string& type, const char* name,
                  const char* dimensions);
// A member function entry: "name;POINTER;0;Function,convention,result," and
// the parameter types.
char* memberFunction(CCompiler& compiler, const char* result, const char* convention,
                     const char* name, const char* parameters);

char* joined(CCompiler& compiler, const char* first, const char* separator, const char* second);

// Reports every member of a structure that holds the structure itself by
// value (alone or as an array): such a structure would have no size.
void checkSelfContainment(CCompiler& compiler, const std::string& structName, const char* memberList);

}  // namespace grammar
