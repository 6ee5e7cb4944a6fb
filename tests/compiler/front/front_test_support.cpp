// Helpers of the front-end tests (see front_test_support.h).
#include "front_test_support.h"

#include <fstream>
#include <map>
#include <sstream>

#include "compiler/front/backend_links.h"
#include "compiler/front/scanner.h"
#include "compiler/front/scanner_input.h"

namespace {

// The map is built on the first call and shared from then on. Callers get a reference to the same
// object each time, so iterators from separate calls may be compared.
const std::map<int, std::string>& tokenNames() {
  static const std::map<int, std::string> names = {
      {token::BREAK, "BREAK"}, {token::CASE, "CASE"}, {token::CHAR, "CHAR"},
      {token::CONTINUE, "CONTINUE"}, {token::DEFAULT, "DEFAULT"}, {token::DO, "DO"},
      {token::DOUBLE, "DOUBLE"}, {token::ELSE, "ELSE"}, {token::ENUM, "ENUM"},
      {token::CDECL, "CDECL"}, {token::STDCALL, "STDCALL"}, {token::EXTERN, "EXTERN"},
      {token::FLOAT, "FLOAT"}, {token::FOR, "FOR"}, {token::GOTO, "GOTO"}, {token::IF, "IF"},
      {token::INT, "INT"}, {token::LONG, "LONG"}, {token::RETURN, "RETURN"},
      {token::SHORT, "SHORT"}, {token::EXIT, "EXIT"}, {token::FIXED, "FIXED"},
      {token::SIZEOF, "SIZEOF"}, {token::STATIC, "STATIC"}, {token::STRUCT, "STRUCT"},
      {token::SWITCH, "SWITCH"}, {token::TYPEDEF, "TYPEDEF"}, {token::UNION, "UNION"},
      {token::VOID, "VOID"}, {token::WHILE, "WHILE"}, {token::DEC_OP, "DEC_OP"},
      {token::LEFT_OP, "LEFT_OP"}, {token::RIGHT_OP, "RIGHT_OP"}, {token::LE_OP, "LE_OP"},
      {token::GE_OP, "GE_OP"}, {token::EQ_OP, "EQ_OP"}, {token::NE_OP, "NE_OP"},
      {token::AND_OP, "AND_OP"}, {token::OR_OP, "OR_OP"}, {token::PTR_OP, "PTR_OP"},
      {token::INC_OP, "INC_OP"}, {token::MUL_ASSIGN, "MUL_ASSIGN"},
      {token::DIV_ASSIGN, "DIV_ASSIGN"}, {token::MOD_ASSIGN, "MOD_ASSIGN"},
      {token::ADD_ASSIGN, "ADD_ASSIGN"}, {token::SUB_ASSIGN, "SUB_ASSIGN"},
      {token::LEFT_ASSIGN, "LEFT_ASSIGN"}, {token::RIGHT_ASSIGN, "RIGHT_ASSIGN"},
      {token::AND_ASSIGN, "AND_ASSIGN"}, {token::XOR_ASSIGN, "XOR_ASSIGN"},
      {token::OR_ASSIGN, "OR_ASSIGN"}, {token::ELLIPSIS, "ELLIPSIS"},
      {token::TRIPLE_EQ, "TRIPLE_EQ"},
  };
  return names;
}

// Codes that the switch does not settle are looked up by name first, then shown as the character
// itself if they lie between 1 and 255, so '+' gives "+". Anything else becomes "?" and its
// number, which makes an unnamed token visible in a failed comparison.
std::string describe(const ScannedToken& t) {
  switch (t.code) {
    case token::IDENTIFIER:
    case token::STRING_LITERAL:
    case token::CHAR_CONSTANT:
      return t.text;
    case token::TYPE_NAME:
      return "type:" + t.text;
    case token::INTEGER_CONSTANT:
      return "int:" + t.text;
    case token::FLOAT_CONSTANT:
      return "float:" + t.text;
    case token::INT:
      // An INT token carries a number as its value. 16 is shown as plain INT, while a value of 8
      // would give "INT8".
      return t.text == "16" ? "INT" : "INT" + t.text;
  }
  auto name = tokenNames().find(t.code);
  if (name != tokenNames().end()) return name->second;
  if (t.code > 0 && t.code < 256) return std::string(1, static_cast<char>(t.code));
  return "?" + std::to_string(t.code);
}

}  // namespace

std::vector<ScannedToken> scanTokens(const std::string& text, const std::string& fileName,
                                     bool resetFirst) {
  if (resetFirst) g_compiler->reset();
  // The file list is emptied even when the compiler is not reset, so the text scanned here is the
  // only file registered at the start.
  frontlink::fileManager().clearFiles();
  g_compiler->currentFileIndex = frontlink::fileManager().addFile(fileName, text);
  // Set here as well because a call without reset would go on counting from the previous scan.
  g_compiler->sourceLine = 1;
  resetScannerPosition();
  startScannerOnText(text);
  std::vector<ScannedToken> tokens;
  for (int code = nextToken(); code > 0; code = nextToken()) {
    // Tokens in this range of codes carry a pointer to their text, the others a plain number. The
    // test relies on the codes from INTEGER_CONSTANT to TYPE_NAME being consecutive; a numeric
    // token inside the range would have its value read as an address.
    bool spelled = code >= token::INTEGER_CONSTANT && code <= token::TYPE_NAME;
    std::string value = spelled ? std::string(reinterpret_cast<const char*>(scannerTokenValue()))
                                : std::to_string(scannerTokenValue());
    // The line is where the scanner stands after reading the token.
    tokens.push_back({code, value, g_compiler->sourceLine});
  }
  return tokens;
}

std::string describeTokens(const std::vector<ScannedToken>& tokens) {
  std::string out;
  // No token has line -1, so the first one always opens a line heading. A new heading comes with
  // every change of line, also when the number goes down.
  int line = -1;
  for (const ScannedToken& t : tokens) {
    if (t.line != line) {
      if (!out.empty()) out += "\n";
      out += std::to_string(t.line) + ":";
      line = t.line;
    }
    out += " " + describe(t);
  }
  return out;
}

std::vector<ScannedToken> scanScript(const std::string& path) {
  return scanTokens(readFile(path) + "\n", path);
}

// Binary mode keeps carriage returns as they are in the file. A file that cannot be opened gives
// an empty string without an error, so a missing fixture shows up as a mismatch in the test that
// reads it.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::string scriptPath(const std::string& name) {
  return std::string(TAVRO_TEST_SRC_DIR) + "/scripts/" + name;
}
