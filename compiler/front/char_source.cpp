// Character sources and their token reader (see char_source.h).
#include "char_source.h"

#include "scanner_input.h"

namespace {

// Plain ASCII ranges, so the end mark -1 and bytes above 127 fail both tests and end an
// identifier.
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// Identifiers, "/" and blank runs read one character past their end and push
// it back. At the end of input inside a literal or block comment the text so
// far comes back as kSourceEnd with the end flag set.
int CBaseLexer::nextToken() {
  m_token.clear();
  int c = input();
  if (c == -1) {
    m_end = 1;
    return kSourceEnd;
  }
  append(c);
  if (isLetter(c)) {
    for (c = input(); isLetter(c) || isDigit(c); c = input()) append(c);
    // At end of input c is -1, which unput refuses; the identifier is still returned, and the next
    // call reports kSourceEnd.
    unput(c);
    return kSourceIdentifier;
  }
  if (c == '"') return readQuoted('"', kSourceString);
  if (c == '\'') return readQuoted('\'', kSourceChar);
  if (c == ' ' || c == '\t') {
    for (c = input(); c == ' ' || c == '\t'; c = input()) append(c);
    unput(c);
    return kSourceBlanks;
  }
  if (c == '/') {
    c = input();
    if (c == '*') {
      append(c);
      return readBlockComment();
    }
    if (c == '/') {
      append(c);
      return readLineComment();
    }
    unput(c);
    return kSourceSlash;
  }
  return c;
}

int CBaseLexer::readQuoted(int quote, int code) {
  for (;;) {
    int c = input();
    if (c == -1) {
      m_end = 1;
      return kSourceEnd;
    }
    append(c);
    if (c == quote) return code;
    // The character after a backslash is taken unexamined, so in "a\"b" the middle quote does not
    // close the literal.
    if (c == '\\') {
      c = input();
      if (c == -1) {
        m_end = 1;
        return kSourceEnd;
      }
      append(c);
    }
  }
}

int CBaseLexer::readBlockComment() {
  int previous = 0;
  for (;;) {
    int c = input();
    if (c == -1) {
      m_end = 1;
      return kSourceEnd;
    }
    append(c);
    if (previous == '*' && c == '/') return kSourceComment;
    previous = c;
  }
}

int CBaseLexer::readLineComment() {
  for (;;) {
    int c = input();
    if (c == -1) {
      m_end = 1;
      // End of input also completes a line comment, so the code is kSourceComment although the end
      // flag is set.
      return kSourceComment;
    }
    append(c);
    if (c == '\n') return kSourceComment;
  }
}

int CStringLexer::input() {
  if (m_text.empty() || m_pos < 0 || m_pos >= static_cast<int>(m_text.size())) return -1;
  // The cast keeps a 0xFF byte as 255, distinct from the end mark -1.
  return static_cast<unsigned char>(m_text[m_pos++]);
}

int CStringLexer::unput(int c) {
  if (c == -1 || m_text.empty() || m_pos < 1 || m_pos > static_cast<int>(m_text.size()))
    return 1;
  // Stores c in the slot it steps back to, so the next input() returns c.
  m_text[--m_pos] = static_cast<char>(c);
  return 0;
}

std::string CStringLexer::restOfText() {
  if (m_pos < 0 || m_pos >= static_cast<int>(m_text.size())) return "";
  std::string rest = m_text.substr(m_pos);
  m_pos = static_cast<int>(m_text.size());
  return rest;
}

int CSourceLexer::input() {
  int c = scannerInput();
  if (c == '\n') ++m_line;
  return c;
}

int CSourceLexer::unput(int c) {
  if (c == -1 || !scannerPushBack(c)) return 1;
  // Undoes the count made by input(), only after a successful push back, so a newline read again
  // is counted once.
  if (c == '\n') --m_line;
  return 0;
}
