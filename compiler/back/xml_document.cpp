// The XML document: tokenizer, element pass, navigation, escaping and the
// element writer. Works only on the text in memory (files are in
// xml_document_files.cpp). Every scan is bounded by the text length, so texts
// with NUL bytes or cut anywhere are read without running past their end.
#include "compiler/back/xml_document.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace compiler {

namespace {

// The kinds are separate bits, but each token carries just one of them and the element pass
// compares with ==.
enum NodeKind {
  kNodeElement = 0x1,
  kNodeText = 0x2,
  kNodeWhitespace = 0x4,
  kNodeCdata = 0x8,
  kNodeInstruction = 0x10,
  kNodeComment = 0x20,
  kNodeDoctype = 0x40,
  kNodeEndTag = 0x80,
  kNodeError = 0x100,
};

// One token of the text, given as offset and length into it. Only a kNodeError token fills the
// error text, and only a start tag sets emptyElement.
struct NodeToken {
  int kind = 0;
  int start = 0;
  int length = 0;
  bool emptyElement = false;
  std::string error;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Every byte from 0x7B up counts as a name start, so names may begin with the bytes of a UTF-8
// sequence without being decoded.
bool isNameStart(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x7B;
}

// A NUL ends a name as well, so a text with NUL bytes can't stretch one. Other characters, "="
// included, are part of the name.
bool isNameEnd(char c) { return c == 0 || isBlank(c) || c == '/' || c == '>'; }

// The format must take the word as %s first and the offset as %d second.
std::string formatText(const char* fmt, const std::string& word, int offset) {
  return mfc_rep::String().format(fmt, word.c_str(), offset).str();
}

// Offset of `what` in `text[from, length)`, or -1.
int findText(const XmlTokenCursor& c, const char* what, int from) {
  // A start offset past the last possible match skips the loop and gives -1, so callers may pass
  // offsets beyond the end of the text.
  size_t n = strlen(what);
  for (int i = from; i + static_cast<int>(n) <= c.textLength; ++i)
    if (memcmp(c.text + i, what, n) == 0) return i;
  return -1;
}

// Here `length` is the end of the whole text, not a count from `from`. The result is 0 when `from`
// is at or past that end.
int nameLength(const char* text, int from, int length) {
  int e = from;
  while (e < length && !isNameEnd(text[e])) ++e;
  return e - from;
}

// Reads the node that starts at the cursor's next offset. Returns false at the
// end of the text. A bad node comes back as kNodeError with its message; the
// cursor then resumes after the "<" (or at the end for an unterminated node).
bool readNode(XmlTokenCursor& c, NodeToken& t) {
  const char* s = c.text;
  const int len = c.textLength;
  const int n = c.next;
  if (n >= len) return false;
  t = NodeToken();
  t.start = n;
  // Sets the token and moves the cursor in one step. It returns true so that each branch can leave
  // readNode with its result. The cursor's right is the last character of the node, its next the
  // one after it.
  auto finish = [&](int kind, int end) {
    t.kind = kind;
    t.length = end - n;
    c.left = n;
    c.right = end - 1;
    c.next = end;
    return true;
  };
  // The offset of a bad node is that of its offending character.
  auto incorrect = [&](const char* word, int at) {
    // Only the "<" is consumed, so what follows is read again as ordinary text or as a new node.
    t.error = formatText("Incorrect %s at offset %d", word, at);
    return finish(kNodeError, n + 1);
  };
  auto unterminated = [&](const char* word) {
    t.error = formatText("%s at offset %d unterminated", word, n);
    return finish(kNodeError, len);
  };
  // `from` lies behind the opening characters so that they can't serve as the closer too: the
  // search in "<!-->" starts at the ">" and finds no "-->", so that comment counts as
  // unterminated.
  auto endAfter = [&](int kind, const char* closer, int from, const char* word) {
    int e = findText(c, closer, from);
    if (e < 0) return unterminated(word);
    return finish(kind, e + static_cast<int>(strlen(closer)));
  };

  // Anything up to the next "<" is one text node. It is whitespace only if every character in it
  // is blank.
  if (s[n] != '<') {
    int e = n;
    bool blank = true;
    while (e < len && s[e] != '<') {
      if (!isBlank(s[e])) blank = false;
      ++e;
    }
    return finish(blank ? kNodeWhitespace : kNodeText, e);
  }
  if (n + 1 >= len) return unterminated("tag");
  const char c1 = s[n + 1];
  if (c1 == '?') return endAfter(kNodeInstruction, "?>", n + 2, "Processing instruction");
  if (c1 == '/') {
    if (n + 2 >= len) return unterminated("Element end tag");
    if (!isNameStart(s[n + 2])) return incorrect("tag", n + 2);
    return endAfter(kNodeEndTag, ">", n + 2, "Element end tag");
  }
  if (c1 == '!') {
    if (n + 2 >= len) return unterminated("tag");
    const char c2 = s[n + 2];
    if (c2 == '-') {
      if (n + 3 >= len) return unterminated("Comment");
      if (s[n + 3] != '-') return incorrect("comment tag", n + 3);
      return endAfter(kNodeComment, "-->", n + 4, "Comment");
    }
    if (c2 == '[') {
      if (n + 3 >= len) return unterminated("tag");
      if (s[n + 3] != 'C') return incorrect("! tag", n + 3);
      return endAfter(kNodeCdata, "]]>", n + 4, "CDATA Section");
    }
    if (c2 == 'D' || c2 == 'E' || c2 == 'A' || c2 == 'N') {
      // Declarations inside a document type ("<!" and one of E, A, N) belong
      // to it and do not end it.
      int e = n + 2;
      while (e < len) {
        // The test that s[e + 2] is not NUL is needed because strchr also finds the terminator of
        // "EAN", so a NUL byte would pass as a declaration. In "<!DOCTYPE r [<!ELEMENT r ANY>]>"
        // the first ">" is skipped with its declaration and the second ends the node.
        if (s[e] == '<' && e + 2 < len && s[e + 1] == '!' && s[e + 2] && strchr("EAN", s[e + 2])) {
          int close = findText(c, ">", e + 3);
          if (close < 0) break;
          e = close + 1;
          continue;
        }
        if (s[e] == '>') return finish(kNodeDoctype, e + 1);
        ++e;
      }
      return unterminated("Doctype");
    }
    return incorrect("! tag", n + 2);
  }
  if (!isNameStart(c1)) return incorrect("tag name character", n + 1);

  // A start tag: quotes are tracked so that ">" inside a value does not end
  // it; "/>" right after a blank, a quote or the name marks an empty element.
  const int nameEnd = n + 1 + nameLength(s, n + 1, len);
  int e = nameEnd;
  char quote = 0;
  while (e < len) {
    const char ch = s[e];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '>') {
      return finish(kNodeElement, e + 1);
    } else if (ch == '/' && e + 1 < len && s[e + 1] == '>') {
      const char before = s[e - 1];
      // A slash that directly follows an unquoted value belongs to the value: "<a b=x/>" is read
      // as a plain start tag that still needs its end tag, while "<a b=x />" and "<a/>" are empty
      // elements.
      if (e == nameEnd || isBlank(before) || before == '"' || before == '\'') {
        t.emptyElement = true;
        return finish(kNodeElement, e + 2);
      }
    }
    ++e;
  }
  // Reached as well when a quote is never closed, since every ">" after it counts as part of the
  // value.
  return unterminated("Element tag");
}

// Writes the code in one to four bytes, six bits in each byte after the first. 0x20AC takes the
// third branch and gives E2 82 AC.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Length of the entity reference at text[i] ("&", a name-start character, name
// characters, ";"), or 0 when there is none.
int referenceLength(const char* text, int i, int length) {
  if (i + 1 >= length || text[i] != '&') return 0;
  const char first = text[i + 1];
  // The "#" is allowed here so that character references such as "&#38;" count as references too;
  // that one has length 5.
  if (!(isalpha(static_cast<unsigned char>(first)) || first == '#' || first == '_' || first == ':'))
    return 0;
  for (int j = i + 2; j < length; ++j) {
    const char ch = text[j];
    if (ch == ';') return j - i + 1;
    if (!(isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == ':' || ch == '-' || ch == '.'))
      return 0;
  }
  return 0;
}

// `at` may equal the text's size, which compares as no match, but must not exceed it, because
// compare then throws.
bool startsWith(const std::string& text, size_t at, const char* what) {
  return text.compare(at, strlen(what), what) == 0;
}

}  // namespace

// Parsing the empty text creates record 0, which the other methods index without checking.
XmlDocument::XmlDocument() { parse(false); }

// Replaces the text, rebuilds the whole index and clears the position, so element indexes obtained
// earlier no longer apply. The result is that of isWellFormed.
bool XmlDocument::setDocument(const mfc_rep::String& text) {
  m_strDoc = text;
  return parse(false);
}

bool XmlDocument::isWellFormed() const {
  if (m_elements.empty()) return false;
  const ElementRecord& doc = m_elements[0];
  if (doc.flags & ElementRecord::kDocIllFormed) return false;
  // There must be a root element and it must have no sibling.
  return doc.firstChild != 0 && m_elements[static_cast<size_t>(doc.firstChild)].next == 0;
}

// Index 0 means "none" in all three positions, and as a parent it means the document itself. With
// all at 0 the next findElement starts at the first top-level element.
void XmlDocument::resetPosition() { m_iPosParent = m_iPos = m_iPosChild = 0; }

// Rebuilds the index from m_strDoc. With keepMessage the earlier message stays in front of a new
// one, joined by a comma, and so it is copied before the clear. A missing or second root replaces
// the message of the element pass.
bool XmlDocument::parse(bool keepMessage) {
  const mfc_rep::String before = keepMessage ? m_strMessage : mfc_rep::String();
  m_strMessage.clear();
  m_elements.clear();
  m_lastStartKnown = false;
  const int length = m_strDoc.length();
  m_elements.reserve(static_cast<size_t>(length / 64 + 8));
  // Record 0 stands for the document. Real elements start at 1, which frees 0 to mean "no element"
  // in every link.
  m_elements.emplace_back();
  m_elements[0].length = length;
  resetPosition();

  mfc_rep::String message;
  if (length == 0) {
    message = "Empty document";
  } else {
    parseElements(message);
    const int root = m_elements[0].firstChild;
    if (root == 0)
      message = "No root element";
    else if (m_elements[static_cast<size_t>(root)].next != 0)
      message = "Root element has sibling";
  }
  if (!before.isEmpty())
    m_strMessage = message.isEmpty() ? before : before + ", " + message;
  else
    m_strMessage = message;
  return isWellFormed();
}

// The document is always flagged, which alone makes isWellFormed false. Element 0 means that no
// element was open at the error.
void XmlDocument::markError(int element) {
  m_elements[0].flags |= ElementRecord::kDocIllFormed;
  if (element) m_elements[static_cast<size_t>(element)].flags |= ElementRecord::kIllFormed;
}

// The first child's prev points to the last child, so appending needs no walk along the siblings.
// Walks must therefore go along next, which ends in 0, since prev never does within a sibling
// list.
void XmlDocument::appendChild(int parent, int child) {
  ElementRecord& p = m_elements[static_cast<size_t>(parent)];
  ElementRecord& c = m_elements[static_cast<size_t>(child)];
  c.parent = parent;
  c.next = 0;
  if (p.firstChild == 0) {
    p.firstChild = child;
    // An only child is its own last sibling.
    c.prev = child;
    return;
  }
  ElementRecord& first = m_elements[static_cast<size_t>(p.firstChild)];
  const int last = first.prev;
  m_elements[static_cast<size_t>(last)].next = child;
  c.prev = last;
  first.prev = child;
}

// Links the child behind the sibling. The parent's first child must already exist, which holds
// because the sibling is one of its children.
void XmlDocument::insertAfter(int parent, int sibling, int child) {
  ElementRecord& s = m_elements[static_cast<size_t>(sibling)];
  ElementRecord& c = m_elements[static_cast<size_t>(child)];
  c.parent = parent;
  c.prev = sibling;
  c.next = s.next;
  if (s.next)
    m_elements[static_cast<size_t>(s.next)].prev = child;
  else
    m_elements[static_cast<size_t>(m_elements[static_cast<size_t>(parent)].firstChild)].prev = child;
  s.next = child;
}

// An element whose end tag never came: it keeps only its start tag, and its
// children move up to its parent, right after it, in their order.
void XmlDocument::closeNotEnded(int element) {
  ElementRecord& e = m_elements[static_cast<size_t>(element)];
  // With the length cut to the start tag and no end tag, the inner range is empty, so elementData
  // and getInnerText return nothing for such an element.
  e.length = e.startTagLength;
  e.endTagLength = 0;
  e.flags |= ElementRecord::kNotEnded;
  const int first = e.firstChild;
  if (!first) return;
  const int parent = e.parent;
  const int last = m_elements[static_cast<size_t>(first)].prev;
  // This loop must run before the last child's next is changed below, or it would run on into the
  // parent's other children.
  for (int k = first; k; k = m_elements[static_cast<size_t>(k)].next)
    m_elements[static_cast<size_t>(k)].parent = parent;
  m_elements[static_cast<size_t>(first)].prev = element;
  m_elements[static_cast<size_t>(last)].next = e.next;
  if (e.next)
    m_elements[static_cast<size_t>(e.next)].prev = last;
  else
    m_elements[static_cast<size_t>(m_elements[static_cast<size_t>(parent)].firstChild)].prev = last;
  e.next = first;
  e.firstChild = 0;
}

// The element pass: builds the index from the tokens with the open-tag stack.
// Only the first error becomes the message.
void XmlDocument::parseElements(mfc_rep::String& message) {
  XmlTokenCursor cursor;
  cursor.text = m_strDoc.c_str();
  cursor.textLength = m_strDoc.length();
  cursor.docFlags = m_docFlags;
  const char* text = cursor.text;
  std::vector<XmlTagRecord> open;
  open.reserve(6);
  auto note = [&](const std::string& text) {
    if (message.isEmpty()) message = mfc_rep::String(text);
  };
  auto innermost = [&]() { return open.empty() ? 0 : open.back().element; };

  NodeToken t;
  while (readNode(cursor, t)) {
    if (t.kind == kNodeElement) {
      const int index = static_cast<int>(m_elements.size());
      m_elements.emplace_back();
      ElementRecord& e = m_elements.back();
      e.start = t.start;
      e.length = t.length;
      e.startTagLength = t.length;
      // The element is linked under the innermost open tag before its own tag is pushed, or it
      // would become its own parent.
      appendChild(innermost(), index);
      if (!t.emptyElement) {
        XmlTagRecord tag;
        tag.kind = t.kind;
        tag.start = t.start;
        tag.length = t.length;
        tag.name = mfc_rep::String(std::string(text + t.start + 1,
                                               static_cast<size_t>(nameLength(text, t.start + 1, cursor.textLength))));
        tag.element = index;
        open.push_back(tag);
      }
    } else if (t.kind == kNodeEndTag) {
      const int nameLen = nameLength(text, t.start + 2, cursor.textLength);
      const std::string name(text + t.start + 2, static_cast<size_t>(nameLen));
      int k = static_cast<int>(open.size()) - 1;
      // The search goes outward from the innermost open tag, so an end tag closes the nearest
      // start tag of the same name.
      while (k >= 0 && !namesEqual(open[static_cast<size_t>(k)].name.c_str(), open[static_cast<size_t>(k)].name.length(),
                                   name.c_str(), nameLen))
        --k;
      if (k < 0) {
        note(formatText("No start tag for end tag '%s' at offset %d", name, t.start));
        // A stray end tag closes nothing. The open tags stay as they are and reading goes on.
        markError(innermost());
        continue;
      }
      // Tags opened inside the matched one were never ended. In "<a><b><c></b></a>" the end tag
      // "</b>" at offset 9 matches b and leaves c unended, so c keeps just its 3 characters and b
      // gets length 9 + 4 - 3 = 10.
      if (k + 1 < static_cast<int>(open.size())) {
        const XmlTagRecord& inner = open.back();
        note(mfc_rep::String()
                 .format("End tag '%s' at offset %d does not match start tag '%s' at offset %d", name.c_str(),
                         t.start, inner.name.c_str(), inner.start)
                 .str());
        markError(open[static_cast<size_t>(k)].element);
        // The outer tags go first. Each call lifts the next inner one to the matched element,
        // right behind the tag just closed, and so document order is kept.
        for (size_t j = static_cast<size_t>(k) + 1; j < open.size(); ++j) closeNotEnded(open[j].element);
      }
      ElementRecord& e = m_elements[static_cast<size_t>(open[static_cast<size_t>(k)].element)];
      e.length = t.start + t.length - e.start;
      e.endTagLength = t.length;
      open.resize(static_cast<size_t>(k));
    } else if (t.kind == kNodeError) {
      note(t.error);
      markError(innermost());
    }
  }
  if (!open.empty()) {
    note(formatText("Element '%s' at offset %d not ended", open.back().name.str(), open.back().start));
    markError(open.front().element);
    // Tags still open at the end of the text are closed from the outside in, as above, which
    // leaves them all as siblings at the top level.
    for (const XmlTagRecord& tag : open) closeNotEnded(tag.element);
  }
}

// The lengths are compared first, so the byte comparison never reads past the shorter name.
bool XmlDocument::namesEqual(const char* a, int aLength, const char* b, int bLength) const {
  if (aLength != bLength) return false;
  if (m_docFlags & kIgnoreCase) return strncasecmp(a, b, static_cast<size_t>(aLength)) == 0;
  return memcmp(a, b, static_cast<size_t>(aLength)) == 0;
}

// A null or empty name matches any element. The given name counts only up to the first of " =/[]",
// so "item[2]" matches every "item" and its number is not looked at.
bool XmlDocument::nameMatches(int element, const char* name) const {
  if (!name || !*name) return true;
  const int given = static_cast<int>(strcspn(name, " =/[]"));
  const ElementRecord& e = m_elements[static_cast<size_t>(element)];
  const char* tag = m_strDoc.c_str() + e.start + 1;
  return namesEqual(tag, nameLength(m_strDoc.c_str(), e.start + 1, m_strDoc.length()), name, given);
}

int XmlDocument::findFrom(int first, const char* name) const {
  for (int i = first; i; i = m_elements[static_cast<size_t>(i)].next)
    if (nameMatches(i, name)) return i;
  return 0;
}

// Searches forward only, from the sibling after the current element, or from the parent's first
// child when there is none. Repeated calls thus step through all matches. A failed search leaves
// the position as it was.
bool XmlDocument::findElement(const char* name) {
  const int first = m_iPos ? m_elements[static_cast<size_t>(m_iPos)].next
                           : m_elements[static_cast<size_t>(m_iPosParent)].firstChild;
  const int found = findFrom(first, name);
  if (!found) return false;
  m_iPos = found;
  m_iPosChild = 0;
  return true;
}

// Searches the children of the current element, starting after the current child. Without a
// current element the first one under the parent is used, but it becomes current only if a child
// is found.
bool XmlDocument::findChildElement(const char* name) {
  int pos = m_iPos;
  int child = m_iPosChild;
  if (!pos) {
    pos = m_elements[static_cast<size_t>(m_iPosParent)].firstChild;
    child = 0;
    if (!pos) return false;
  }
  const int first = child ? m_elements[static_cast<size_t>(child)].next : m_elements[static_cast<size_t>(pos)].firstChild;
  const int found = findFrom(first, name);
  if (!found) return false;
  m_iPos = pos;
  m_iPosChild = found;
  return true;
}

// The current child becomes the current element, so a following findElement goes on after that
// child. Without a child the position is before the first one.
bool XmlDocument::intoElement() {
  if (!m_iPos) return false;
  m_iPosParent = m_iPos;
  m_iPos = m_iPosChild;
  m_iPosChild = 0;
  return true;
}

// The reverse of intoElement: the element being left becomes the current child, so
// findChildElement goes on after it. False at the top level.
bool XmlDocument::outOfElement() {
  if (!m_iPosParent) return false;
  m_iPosChild = m_iPos;
  m_iPos = m_iPosParent;
  m_iPosParent = m_elements[static_cast<size_t>(m_iPos)].parent;
  return true;
}

mfc_rep::String XmlDocument::tagName(int element) const {
  if (!element) return mfc_rep::String();
  const int start = m_elements[static_cast<size_t>(element)].start + 1;
  return mfc_rep::String(m_strDoc.str().substr(static_cast<size_t>(start),
                                               static_cast<size_t>(nameLength(m_strDoc.c_str(), start, m_strDoc.length()))));
}

// The text of an element without child elements: references are decoded in plain text, CDATA is
// taken as it stands, comments and instructions are dropped. An element with children gives an
// empty result even if it holds text too.
mfc_rep::String XmlDocument::elementData(int element) const {
  if (!element) return mfc_rep::String();
  const ElementRecord& e = m_elements[static_cast<size_t>(element)];
  if (e.firstChild) return mfc_rep::String();
  const int from = e.start + e.startTagLength;
  const int to = e.start + e.length - e.endTagLength;
  // Covers empty elements and those whose end tag never came.
  if (to <= from) return mfc_rep::String();
  const std::string content = m_strDoc.str().substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  std::string out;
  size_t i = 0;
  while (i < content.size()) {
    if (content[i] != '<') {
      size_t j = content.find('<', i);
      if (j == std::string::npos) j = content.size();
      out += unescapeText(content.data() + i, static_cast<int>(j - i)).str();
      i = j;
    } else if (startsWith(content, i, "<![CDATA[")) {
      size_t end = content.find("]]>", i + 9);
      if (end == std::string::npos) {
        // A CDATA section without its closer gives all the rest of the content.
        out += content.substr(i + 9);
        break;
      }
      out += content.substr(i + 9, end - i - 9);
      i = end + 3;
    } else if (startsWith(content, i, "<!--") || startsWith(content, i, "<?")) {
      const bool comment = content[i + 1] == '!';
      size_t end = content.find(comment ? "-->" : "?>", i + 2);
      if (end == std::string::npos) break;
      i = end + (comment ? 3 : 2);
    } else {
      // A "<" that starts none of these nodes is kept as a plain character.
      out += '<';
      ++i;
    }
  }
  return mfc_rep::String(out);
}

// Walks from the current element up to the top and puts each step in front. A number is added only
// from the second sibling of the same name on, so the third item in list gives "/list/item[3]".
// Empty without a current element.
mfc_rep::String XmlDocument::getElementPath() const {
  std::string path;
  for (int i = m_iPos; i; i = m_elements[static_cast<size_t>(i)].parent) {
    const mfc_rep::String name = tagName(i);
    int nth = 1;
    const int first = m_elements[static_cast<size_t>(m_elements[static_cast<size_t>(i)].parent)].firstChild;
    for (int k = first; k && k != i; k = m_elements[static_cast<size_t>(k)].next)
      if (tagName(k) == name) ++nth;
    std::string part = "/" + name.str();
    if (nth >= 2) part += mfc_rep::String().format("[%d]", nth).str();
    path = part + path;
  }
  return mfc_rep::String(path);
}

// The raw text between the tags, with child markup and references left as written, unlike
// elementData.
mfc_rep::String XmlDocument::getInnerText() const {
  if (!m_iPos) return mfc_rep::String();
  const ElementRecord& e = m_elements[static_cast<size_t>(m_iPos)];
  const int from = e.start + e.startTagLength;
  const int to = e.start + e.length - e.endTagLength;
  if (to <= from) return mfc_rep::String();
  return mfc_rep::String(m_strDoc.str().substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

mfc_rep::String XmlDocument::getOuterText() const {
  if (!m_iPos) return mfc_rep::String();
  const ElementRecord& e = m_elements[static_cast<size_t>(m_iPos)];
  return mfc_rep::String(m_strDoc.str().substr(static_cast<size_t>(e.start), static_cast<size_t>(e.length)));
}

// Reads up to the first NUL. "<", ">" and "&" are replaced whatever the flags; quotes only with
// kEscapeQuotes.
mfc_rep::String XmlDocument::escapeText(const char* text, uint32_t nodeFlags) {
  std::string out;
  if (!text) return mfc_rep::String();
  const int length = static_cast<int>(strlen(text));
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&': {
        // With kKeepReferences a text that already holds "&lt;" is copied unchanged; without it
        // the result is "&amp;lt;".
        const int ref = (nodeFlags & kKeepReferences) ? referenceLength(text, i, length) : 0;
        if (ref) {
          out.append(text + i, static_cast<size_t>(ref));
          // One less than the reference's length, because the loop adds the last step itself.
          i += ref - 1;
        } else {
          out += "&amp;";
        }
        break;
      }
      case '\'':
        out += (nodeFlags & kEscapeQuotes) ? "&apos;" : "'";
        break;
      case '"':
        out += (nodeFlags & kEscapeQuotes) ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return mfc_rep::String(out);
}

// A negative length means up to the NUL. The text is decoded in a single pass and output is not
// read again, so "&amp;lt;" gives "&lt;" and not "<".
mfc_rep::String XmlDocument::unescapeText(const char* text, int length) {
  if (!text) return mfc_rep::String();
  if (length < 0) length = static_cast<int>(strlen(text));
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  int i = 0;
  while (i < length) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    bool done = false;
    for (const auto& named : kNamed) {
      const int n = static_cast<int>(strlen(named.name));
      if (i + n <= length && memcmp(text + i, named.name, static_cast<size_t>(n)) == 0) {
        out += named.c;
        i += n;
        done = true;
        break;
      }
    }
    if (done) continue;
    // A character reference "&#" decimal ";" or "&#x" hexadecimal ";", with
    // its ";" within 7 characters of the "&".
    if (i + 1 < length && text[i + 1] == '#') {
      int j = i + 2;
      const bool hex = j < length && text[j] == 'x';
      if (hex) ++j;
      const int digits = j;
      unsigned code = 0;
      // The bound leaves at most five decimal or four hexadecimal digits before the ";", so the
      // largest code is 99999 and the sum can't overflow.
      while (j < length && j - i <= 7 &&
             (hex ? isxdigit(static_cast<unsigned char>(text[j])) : isdigit(static_cast<unsigned char>(text[j])))) {
        const char d = text[j];
        code = code * (hex ? 16 : 10) +
               static_cast<unsigned>(isdigit(static_cast<unsigned char>(d)) ? d - '0' : (tolower(d) - 'a' + 10));
        ++j;
      }
      // "&#;", "&#0;" and references that are too long fail here and are copied as plain text,
      // starting with their "&".
      if (j > digits && j < length && text[j] == ';' && j - i <= 7 && code != 0) {
        appendUtf8(out, code);
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return mfc_rep::String(out);
}

mfc_rep::String XmlDocument::cdataSection(const char* value) {
  mfc_rep::String inner(value ? value : "");
  // A "]]>" in the value would end the section early, so it is split over two: "a]]>b" becomes one
  // section holding "a]]" and one holding ">b", which elementData joins again.
  inner.replace("]]>", "]]]]><![CDATA[>");
  return "<![CDATA[" + inner + "]]>";
}

// Where an appended child of `element` goes: before the end tag of an element
// (right after the start tag when it has none); for the document, after its
// last top-level element, or at the end of the text.
int XmlDocument::contentEnd(int element) const {
  const ElementRecord& e = m_elements[static_cast<size_t>(element)];
  if (element) return e.start + e.length - e.endTagLength;
  if (!e.firstChild) return m_strDoc.length();
  const ElementRecord& last = m_elements[static_cast<size_t>(m_elements[static_cast<size_t>(e.firstChild)].prev)];
  return last.start + last.length;
}

// Moves the start of every element at or behind `offset`, an offset from before the text change,
// by `delta`. Lengths are left to growAncestors. `except` names a record whose start the caller
// sets itself.
void XmlDocument::shiftAfter(int offset, int delta, int except) {
  if (!m_lastStartKnown) {
    m_lastStart = -1;
    for (size_t r = 1; r < m_elements.size(); ++r) m_lastStart = std::max(m_lastStart, m_elements[r].start);
    m_lastStartKnown = true;
  }
  // No element starts behind the change, so the scan is skipped. This keeps repeated appending at
  // the end of a document from visiting every record each time.
  if (offset > m_lastStart) return;
  m_lastStart = -1;
  for (size_t r = 1; r < m_elements.size(); ++r) {
    if (static_cast<int>(r) != except && m_elements[r].start >= offset) m_elements[r].start += delta;
    m_lastStart = std::max(m_lastStart, m_elements[r].start);
  }
}

// Lengthens `from` and everything around it. The document's own length is read from the text, so
// the text must be changed before this call.
void XmlDocument::growAncestors(int from, int delta) {
  for (int a = from; a; a = m_elements[static_cast<size_t>(a)].parent) m_elements[static_cast<size_t>(a)].length += delta;
  m_elements[0].length = m_strDoc.length();
}

// Turns an element written as "<name/>" into "<name>", CR LF, "</name>", so
// that children can go between the tags.
void XmlDocument::openEmptyElement(int element, bool lineBreaks) {
  ElementRecord& e = m_elements[static_cast<size_t>(element)];
  std::string tag = m_strDoc.str().substr(static_cast<size_t>(e.start), static_cast<size_t>(e.startTagLength));
  // Drops the "/>" and then the blanks that stood before it.
  tag.erase(tag.size() - 2);
  while (!tag.empty() && isBlank(tag.back())) tag.pop_back();
  if (tag.back() == '/') tag += ' ';  // a stray "/" must not make "/>" again
  tag += '>';
  const std::string endTag = "</" + tagName(element).str() + ">";
  const std::string replacement = tag + (lineBreaks ? "\r\n" : "") + endTag;
  const int oldLength = e.startTagLength;
  // For "<a/>" with line breaks the new text has 3 + 2 + 4 = 9 characters, so delta is 5.
  const int delta = static_cast<int>(replacement.size()) - oldLength;
  m_strDoc.str().replace(static_cast<size_t>(e.start), static_cast<size_t>(oldLength), replacement);
  shiftAfter(e.start + oldLength, delta, element);
  e.startTagLength = static_cast<int>(tag.size());
  e.endTagLength = static_cast<int>(endTag.size());
  // The element itself is the first to grow, so its length then covers the new end tag.
  growAncestors(element, delta);
}

// Writes the element into the text and adds its record without a new parse. It goes behind the
// current element, or with kAsChild behind the current child, and becomes current itself, so
// repeated calls keep their order. Without a current one it goes to the end of the parent's
// content. All refusals come before the first change.
bool XmlDocument::addElement(const char* name, const char* value, uint32_t nodeFlags) {
  if (!name || !*name) return false;
  const bool hasValue = value && *value;
  // Without an end tag nothing would mark where the value stops.
  if ((nodeFlags & kNoEndTag) && hasValue) return false;
  const bool asChild = (nodeFlags & kAsChild) != 0;
  if (asChild && !m_iPos) return false;
  const int parent = asChild ? m_iPos : m_iPosParent;
  const int after = asChild ? m_iPosChild : m_iPos;
  const bool lineBreaks = !(nodeFlags & kNoLineBreaks);

  std::string element = std::string("<") + name;
  int startTagLength, endTagLength = 0;
  if (!hasValue && !(nodeFlags & kNoEndTag)) {
    element += (nodeFlags & kSpacedEmpty) ? " />" : "/>";
    startTagLength = static_cast<int>(element.size());
  } else {
    element += ">";
    startTagLength = static_cast<int>(element.size());
    if (!(nodeFlags & kNoEndTag)) {
      element += ((nodeFlags & kWithCdata) ? cdataSection(value) : escapeText(value, nodeFlags)).str();
      const std::string endTag = std::string("</") + name + ">";
      element += endTag;
      endTagLength = static_cast<int>(endTag.size());
    }
  }

  if (parent && !after) {
    const ElementRecord& p = m_elements[static_cast<size_t>(parent)];
    // An empty element has no room for a child, so it is first split into two tags. This must come
    // before the insert offset is worked out, since it changes the text and the parent's length.
    if (p.endTagLength == 0 && p.startTagLength >= 2 && m_strDoc[p.start + p.startTagLength - 2] == '/')
      openEmptyElement(parent, lineBreaks);
  }
  std::string& text = m_strDoc.str();
  int at;
  if (after) {
    const ElementRecord& s = m_elements[static_cast<size_t>(after)];
    at = s.start + s.length;
    if (lineBreaks) {
      // Steps over the line break behind the sibling so that the new element starts on the next
      // line instead of leaving a blank one.
      if (startsWith(text, static_cast<size_t>(at), "\r\n"))
        at += 2;
      else if (startsWith(text, static_cast<size_t>(at), "\n"))
        at += 1;
    }
  } else {
    at = contentEnd(parent);
    // After a last top-level element its line break is stepped over too. Inside a parent this is
    // not needed, as the end tag follows directly.
    if (!parent && m_elements[0].firstChild && lineBreaks) {
      if (startsWith(text, static_cast<size_t>(at), "\r\n"))
        at += 2;
      else if (startsWith(text, static_cast<size_t>(at), "\n"))
        at += 1;
    }
  }
  // A break goes in front only if the insert point is not already at the start of a line. Adding
  // child b to "<a/>" first gives "<a>", CR LF, "</a>"; the insert offset is 5, behind the LF, so
  // just "<b/>" and CR LF are inserted.
  const bool prefix = lineBreaks && at > 0 && text[static_cast<size_t>(at) - 1] != '\n';
  const std::string inserted = (prefix ? "\r\n" : "") + element + (lineBreaks ? "\r\n" : "");
  text.insert(static_cast<size_t>(at), inserted);

  const int index = static_cast<int>(m_elements.size());
  // This can move the records in memory, so references taken before it must not be used
  // afterwards.
  m_elements.emplace_back();
  // The new record is left out because its start is set just below, already as an offset in the
  // changed text.
  shiftAfter(at, static_cast<int>(inserted.size()), index);
  ElementRecord& e = m_elements.back();
  // The element begins behind the two characters of a break put in front. The breaks belong to the
  // parent's content and not to the element.
  e.start = at + (prefix ? 2 : 0);
  if (m_lastStartKnown) m_lastStart = std::max(m_lastStart, e.start);
  e.length = static_cast<int>(element.size());
  e.startTagLength = startTagLength;
  e.endTagLength = endTagLength;
  if (after)
    insertAfter(parent, after, index);
  else
    appendChild(parent, index);
  // The parents grow by the whole inserted text, line breaks included.
  growAncestors(parent, static_cast<int>(inserted.size()));

  if (asChild) {
    m_iPosChild = index;
  } else {
    m_iPos = index;
    m_iPosChild = 0;
  }
  return true;
}

}  // namespace compiler
