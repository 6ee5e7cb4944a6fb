// The macro reader (see macro_reader.h).
#include "macro_reader.h"

#include <cstdio>
#include <vector>

#include "char_source.h"

namespace {

bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v';
}

// Positions count from 1. rewriteBody writes these markers and substituteMacroArguments looks for
// them, so both must use this one form.
std::string parameterMarker(int position) { return "[$" + std::to_string(position) + "]"; }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text; a replacement that contains `from` would otherwise
  // be replaced without end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The next token that is not a blank run.
int nextNonBlank(CBaseLexer& lexer) {
  int token;
  do token = lexer.nextToken();
  while (token == kSourceBlanks);
  return token;
}

// Reads "p1, p2)" after the "(" of a definition. Returns false when the list
// holds anything but identifiers separated by commas.
bool readParameters(CStringLexer& lexer, std::vector<std::string>& parameters) {
  int token = nextNonBlank(lexer);
  // An empty list is valid here only; after a comma an identifier must follow, so "(a,)" is
  // refused.
  if (token == ')') return true;
  for (;;) {
    if (token != kSourceIdentifier) return false;
    parameters.push_back(lexer.tokenText());
    token = nextNonBlank(lexer);
    if (token == ')') return true;
    if (token != ',') return false;
    token = nextNonBlank(lexer);
  }
}

// The body with every parameter use replaced by its marker; "##" joins.
std::string rewriteBody(const std::string& body, const std::vector<std::string>& parameters) {
  CStringLexer lexer(body);
  std::string out;
  bool pendingHash = false;
  for (;;) {
    int token = lexer.nextToken();
    if (token == kSourceEnd) {
      // The end token can carry remaining text, which still belongs to the body.
      out += lexer.tokenText();
      break;
    }
    if (token == '#') {
      // One "#" is held back until the next token. A second one cancels it, so x##y with
      // parameters x and y becomes [$1][$2], while a single "#" is written out again below.
      pendingHash = !pendingHash;
      continue;
    }
    if (pendingHash) {
      out += '#';
      pendingHash = false;
    }
    std::string text = lexer.tokenText();
    if (token == kSourceIdentifier) {
      for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] == text) {
          text = parameterMarker(static_cast<int>(i) + 1);
          break;
        }
    }
    out += text;
  }
  if (pendingHash) out += '#';
  return out;
}

}  // namespace

std::string trimWhitespace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isWhitespace(text[begin])) ++begin;
  while (end > begin && isWhitespace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string stripComments(const std::string& text) {
  CStringLexer lexer(text);
  std::string out;
  for (;;) {
    int token = lexer.nextToken();
    if (token == kSourceComment) {
      out += ' ';
    } else if (token == kSourceEnd) {
      // A block comment that the text never closes is a comment all the same.
      std::string rest = lexer.tokenText();
      out += rest.compare(0, 2, "/*") == 0 ? std::string(" ") : rest;
      break;
    } else {
      out += lexer.tokenText();
    }
    if (lexer.atEnd()) break;
  }
  return out;
}

int parseDefinition(const std::string& text, std::string& name, std::string& definition) {
  CStringLexer lexer(stripComments(text));
  if (lexer.nextToken() != kSourceIdentifier) return kNotADefinition;
  std::string parsedName = lexer.tokenText();
  int token = lexer.nextToken();
  // What directly follows the name decides the kind: "A (x)" is object-like with the text "(x)",
  // while "A(x)" starts a parameter list.
  if (token == kSourceBlanks || token == kSourceEnd) {
    // A name alone ("#define DEBUG") defines it with an empty text.
    name = parsedName;
    definition = token == kSourceEnd ? std::string() : lexer.restOfText();
    return kObjectLike;
  }
  if (token != '(') return kNotADefinition;
  std::vector<std::string> parameters;
  if (!readParameters(lexer, parameters)) return kNotADefinition;
  std::string body = lexer.restOfText();
  size_t start = body.find_first_not_of(" \t");
  body = start == std::string::npos ? std::string() : body.substr(start);
  char prefix[16];
  // The prefix records the parameter count for substituteMacroArguments: SUM(a,b) a+b is stored as
  // {$002}[$1]+[$2].
  std::snprintf(prefix, sizeof prefix, "{$%03d}", static_cast<int>(parameters.size()));
  // The outputs are set only once the list has been read, so a refused definition leaves the
  // caller's strings unchanged.
  name = parsedName;
  definition = prefix + (body.empty() ? body : rewriteBody(body, parameters));
  return kFunctionLike;
}

std::string substituteMacroArguments(const std::string& definition, CBaseLexer& source) {
  int token;
  // Everything up to the opening parenthesis is consumed and dropped.
  do token = source.nextToken();
  while (token != '(' && token != kSourceEnd);

  std::vector<std::string> arguments;
  std::string current;
  int depth = 0;
  while (token != kSourceEnd) {
    token = source.nextToken();
    std::string text = source.tokenText();
    if (token == kSourceEnd) {
      current += text;
    } else if (token == ')' && depth == 0) {
      // Only a parenthesis at depth 0 closes the call, and only a comma at depth 0 separates:
      // (a,(b,c)) gives the two arguments "a" and "(b,c)".
      break;
    } else if (token == ',' && depth == 0) {
      arguments.push_back(current);
      current.clear();
    } else if (token == kSourceComment) {
      current += ' ';
    } else {
      if (token == '(') ++depth;
      if (token == ')') --depth;
      current += text;
    }
  }
  // The last argument has no comma after it and is added here. An empty "()" therefore yields one
  // empty argument, not none.
  arguments.push_back(current);

  int count = 0;
  // %d reads the padded count as decimal, 002 as 2. A definition without the prefix leaves the
  // count at 0, and no marker is replaced.
  std::sscanf(definition.c_str(), "{$%d}", &count);
  size_t close = definition.find('}');
  std::string body = close == std::string::npos ? definition : definition.substr(close + 1);
  for (int i = 1; i <= count && i <= static_cast<int>(arguments.size()); ++i)
    replaceAll(body, parameterMarker(i), trimWhitespace(arguments[i - 1]));
  return body;
}
