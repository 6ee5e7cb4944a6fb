// Character sources of the front end: a small family of classes that hand out
// characters one at a time, with push-back, and a simple token reader on top.
// CStringLexer reads a text it holds; CSourceLexer reads the scanner's live
// input (and so keeps the current source line in step). The macro reader
// (macro_reader.h) cuts directive texts and macro bodies with them.
#pragma once
#include <cstdint>
#include <string>

// Token codes of the character sources' token reader. Any other single
// character is its own code.
enum SourceToken {
  kSourceSlash = 47,  // a "/" that begins no comment
  kSourceIdentifier = 1000,
  kSourceString = 1001,
  kSourceChar = 1002,
  kSourceComment = 1003,
  kSourceBlanks = 1004,
  kSourceEnd = 2000,
};

class CBaseLexer {
 public:
  virtual ~CBaseLexer() = default;
  // The next character (0..255), or -1 at the end. Every byte, 0xFF included,
  // is a character.
  virtual int input() { return -1; }
  // Pushes one character back; 0 done, 1 refused.
  virtual int unput(int c) {
    (void)c;
    return 1;
  }

  // Reads the next token and returns its code; its text is tokenText().
  int nextToken();
  std::string tokenText() const { return m_token; }
  bool atEnd() const { return m_end != 0; }

 protected:
  void append(int c) {
    if (c != -1) m_token += static_cast<char>(c);
  }

 private:
  int readQuoted(int quote, int code);
  int readBlockComment();
  int readLineComment();

  std::string m_token;
  int m_end = 0;
};

class CStringLexer : public CBaseLexer {
 public:
  explicit CStringLexer(const std::string& text) : m_text(text) {}
  int input() override;
  // Refuses -1, an empty text, and a position outside 1 .. length; otherwise
  // steps back and writes the character into the text there.
  int unput(int c) override;
  // The unread rest of the text; the position moves to the end.
  std::string restOfText();

 private:
  std::string m_text;
  int m_pos = 0;
};

class CSourceLexer : public CBaseLexer {
 public:
  // Counts the line feeds it reads (and takes back) in `line`, the compiler
  // object's current source line.
  explicit CSourceLexer(int32_t& line) : m_line(line) {}
  int input() override;
  // Refuses -1 and a character the scanner's buffer has no room for.
  int unput(int c) override;

 private:
  int32_t& m_line;
};
