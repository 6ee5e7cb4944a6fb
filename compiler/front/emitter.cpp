// The one quadruple emitter and the operations on stored code: conversion
// checks, replacing a field, retargeting jump chains, local calls; and the two
// type rules the expression routines share (legal conversions, common type).
// Every semantic routine writes code only through CCompiler::emitQuadruple.
#include <cstdio>

#include "backend_links.h"
#include "compiler/back/text_utils.h"
#include "compiler_object.h"

namespace {

// Type-rule tables, searched as plain texts.
constexpr const char* kConvertibleWords = "[FIXED][LONG][DOUBLE][FLOAT][CHAR][SHORT][POINTER]";
// Each pair reads source:destination and goes one way, so an ARRAY converts to LONG but a LONG
// does not convert to an ARRAY.
constexpr const char* kConvertiblePairs = "[ARRAY:LONG][ARRAY:POINTER]";
// The order is the rule: a type further right wins in commonType. LONG stands at position 13 and
// DOUBLE at 33, so the two together give DOUBLE.
constexpr const char* kArithmeticRanking = "[CHAR][SHORT][LONG][FIXED][FLOAT][DOUBLE][LDOUBLE]";
constexpr const char* kAddressRanking = "[LONG][POINTER]";

bool contains(const char* table, const std::string& text) {
  return std::string(table).find(text) != std::string::npos;
}

// Position of "[type]" in a ranking, or npos.
size_t rank(const char* ranking, const std::string& type) {
  // The brackets make the match whole, so DOUBLE is not found inside LDOUBLE.
  return std::string(ranking).find("[" + type + "]");
}

bool isJump(const std::string& operation) {
  return operation == "GOTO" || operation == "FALSEGOTO" || operation == "TRUEGOTO";
}

// A position text read with "%d"; `unreadable` when it does not start with one.
int32_t readPosition(const std::string& text, int32_t unreadable) {
  int32_t value = 0;
  return std::sscanf(text.c_str(), "%d", &value) == 1 ? value : unreadable;
}

}  // namespace

// "POINTER(CHAR)" gives "POINTER"; a type without a closed parenthesis comes back whole.
std::string typeHead(const std::string& type) {
  size_t open = type.find('(');
  if (open == std::string::npos || type.find(')', open) == std::string::npos) return type;
  return type.substr(0, open);
}

int CCompiler::emitQuadruple(const std::string& operation, const std::string& operand1,
                             const std::string& operand2, const std::string& result) {
  // A refused conversion is still stored and the parse goes on; the errorFlag set by the check
  // makes CompileToICode discard the result.
  if (operation == "CONV") checkConversion(operand1, result);
  // Must come before the counter moves on, so that the source line is recorded for the position
  // this quadruple takes.
  frontlink::fileManager().mapICodeToSource(quadrupleCounter, currentFileIndex, sourceLine);
  int32_t position = quadrupleCounter++;
  quadruples[quadrupleKey(position, 0)] = operation;
  quadruples[quadrupleKey(position, 1)] = operand1;
  quadruples[quadrupleKey(position, 2)] = operand2;
  quadruples[quadrupleKey(position, 3)] = result;
  return 0;
}

bool CCompiler::checkConversion(const std::string& source, const std::string& destination) {
  std::string from = typeHead(symbols.lookupType(source));
  std::string to = typeHead(symbols.lookupType(destination));
  if ((contains(kConvertibleWords, from) && contains(kConvertibleWords, to)) ||
      contains(kConvertiblePairs, from + ":" + to))
    return true;
  // Only the message uses the names from here on, so the types may be overwritten with the
  // struct's declared name.
  for (std::string* type : {&from, &to})
    if (type->compare(0, 6, "STRUCT") == 0) *type = "struct " + symbols.declaredStructName(*type);
  errorAtSource("Can not convert '" + from + "' to '" + to + "'");
  errorFlag = 1;
  return false;
}

// Uses find because operator[] would add an empty entry for each missing field that is read.
std::string CCompiler::quadrupleField(int32_t position, int field) const {
  auto it = quadruples.find(quadrupleKey(position, field));
  return it == quadruples.end() ? "" : it->second;
}

int CCompiler::setQuadrupleField(const std::string& position, int field, const std::string& value) {
  int32_t at = readPosition(position, -1);
  if (at >= 0 && field >= 0 && field <= 3) quadruples[quadrupleKey(at, field)] = value;
  return 0;
}

// Until its target is known, a jump's field 3 holds the position of the jump before it. With gotos
// at 5 and 9, head "9" leads to 5, whose empty field ends the chain, and both receive the target.
int CCompiler::retargetJumps(const std::string& head, const std::string& target) {
  if (head.empty() || target.empty()) return 0;
  int32_t n = readPosition(head, 0);
  // A chain never holds more jumps than there are positions; the bound keeps a
  // damaged chain from looping.
  for (int32_t steps = 0; 0 < n && n < quadrupleCounter && steps < quadrupleCounter; ++steps) {
    if (!isJump(quadrupleField(n, 0))) break;
    // Read the link before the next line overwrites it, or the rest of the chain is lost.
    std::string next = quadrupleField(n, 3);
    quadruples[quadrupleKey(n, 3)] = target;
    if (next.empty()) break;
    n = readPosition(next, 0);
  }
  return 1;
}

// Runs after the parse, when localFunctions holds each function with a body, so a call written
// above its function's definition is also turned into a LOCALCALL.
void CCompiler::resolveLocalCalls() {
  for (int32_t position = 0; position < quadrupleCounter; ++position) {
    auto operation = quadruples.find(quadrupleKey(position, 0));
    if (operation == quadruples.end() || operation->second != "CALL") continue;
    auto function = symbols.localFunctions.find(quadrupleField(position, 1));
    if (function == symbols.localFunctions.end()) continue;
    operation->second = "LOCALCALL";
    quadruples[quadrupleKey(position, 3)] = function->second;
  }
}

std::string CCompiler::commonType(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty() || a == b) return a;
  size_t i = rank(kArithmeticRanking, a), j = rank(kArithmeticRanking, b);
  if (i != std::string::npos && j != std::string::npos) return i > j ? a : b;
  // Only the heads are ranked but the full type is returned: LONG with POINTER(CHAR) gives
  // POINTER(CHAR). Two different pointer types rank equal, and b is taken.
  i = rank(kAddressRanking, typeHead(a));
  j = rank(kAddressRanking, typeHead(b));
  if (i != std::string::npos && j != std::string::npos) return i > j ? a : b;
  return "";
}

bool isArithmeticType(const std::string& type) {
  return !type.empty() && rank(kArithmeticRanking, type) != std::string::npos;
}
