// The compiler's own XML reader and writer. A document is one text plus an
// index of the elements found in it; edits change the text and adjust the
// index, so taking the text out is a plain copy. The reader tolerates bad
// input: it indexes what it can read, marks the document not well formed and
// keeps the first error (with its byte offset) as the message. Callers walk the
// document by a current position: find an element or a child, go into it, read
// its data, add elements, go back out. Never throws on malformed input.
#pragma once
#include <cstdint>
#include <vector>

#include "compiler/back/mfc_string.h"

namespace compiler {

// The tokenizer's cursor: ends of the last token and where the next one starts.
struct XmlTokenCursor {
  int left = 0;
  int right = -1;
  int next = 0;
  const char* text = nullptr;
  int textLength = 0;
  uint32_t docFlags = 0;
};

// One entry of the parser's open-tag stack.
struct XmlTagRecord {
  int kind = 0;
  int start = 0;
  int length = 0;
  int flags = 0;
  mfc_rep::String name;  // the tag name, or the error text of a bad token
  int element = 0;       // index of the element record the tag opened
};

class XmlDocument {
 public:
  // Document flag: element names compare without regard to case.
  static constexpr uint32_t kIgnoreCase = 8;

  // Node flags of addElement and escapeText.
  static constexpr uint32_t kWithCdata = 1;        // value as a CDATA section
  static constexpr uint32_t kNoLineBreaks = 2;     // no CR LF around the element
  static constexpr uint32_t kSpacedEmpty = 4;      // empty element as "<name />"
  static constexpr uint32_t kKeepReferences = 8;   // entity references in a value pass through
  static constexpr uint32_t kNoEndTag = 16;        // "<name>" only; refuses a value
  static constexpr uint32_t kEscapeQuotes = 0x100; // also escape ' and "
  static constexpr uint32_t kAsChild = 0x4000;     // add as a child of the main position

  XmlDocument();

  // Replaces the text and parses it; resets the position. Returns whether the
  // document is well formed. The message is the first parse error, if any.
  bool setDocument(const mfc_rep::String& text);
  mfc_rep::String getDocument() const { return m_strDoc; }
  const mfc_rep::String& getMessage() const { return m_strMessage; }
  uint32_t getDocumentFlags() const { return m_docFlags; }
  void setDocumentFlags(uint32_t flags) { m_docFlags = flags; }

  // There is an index, no error mark, and one root element with no sibling.
  bool isWellFormed() const;

  void resetPosition();

  // Finds the next element after the main position (or the first child of the
  // parent when there is none) whose name matches; it becomes the main
  // position. An empty name matches any element; a name is compared up to the
  // first of " =/[]". On failure nothing moves.
  bool findElement(const char* name = nullptr);
  // Finds the next child of the main position after the current child (going
  // to the root first when there is no main position); it becomes the child
  // position. On failure nothing moves.
  bool findChildElement(const char* name = nullptr);
  // Main position becomes the parent, the child position the main position.
  bool intoElement();
  // The parent becomes the main position, the old main position the child.
  bool outOfElement();

  mfc_rep::String getTagName() const { return tagName(m_iPos); }
  mfc_rep::String getChildTagName() const { return tagName(m_iPosChild); }
  // Content of an element without child elements, unescaped, CDATA sections
  // as they stand; empty for an element with child elements.
  mfc_rep::String getData() const { return elementData(m_iPos); }
  mfc_rep::String getChildData() const { return elementData(m_iPosChild); }
  // "/Root/Item[2]/Name": the names from the root down, "[n]" for the n-th
  // (n >= 2) element of a name among its siblings.
  mfc_rep::String getElementPath() const;
  // Raw text between the tags of the main position, and the element whole.
  mfc_rep::String getInnerText() const;
  mfc_rep::String getOuterText() const;

  // Adds an element after the main position (or as the last child of the
  // parent when there is none) and makes it the main position; with kAsChild,
  // after the current child of the main position, making it the child
  // position. Each element goes on a line of its own followed by CR LF. False
  // when kNoEndTag is given with a value, or kAsChild without a main position.
  bool addElement(const char* name, const char* value = nullptr, uint32_t nodeFlags = 0);
  bool addChildElement(const char* name, const char* value = nullptr, uint32_t nodeFlags = 0) {
    return addElement(name, value, nodeFlags | kAsChild);
  }

  // Whole-file load and save, byte for byte. The message tells the byte count
  // (and, after a load, the parse error if any) or the system's error text. A
  // save writes a temporary file beside the file and renames it into place,
  // so a failed save leaves the old file as it was.
  bool load(const char* path);
  bool save(const char* path);

  static mfc_rep::String escapeText(const char* text, uint32_t nodeFlags);
  static mfc_rep::String unescapeText(const char* text, int length = -1);
  static mfc_rep::String cdataSection(const char* value);

 private:
  struct ElementRecord {
    static constexpr uint32_t kNotEnded = 0x10000;
    static constexpr uint32_t kIllFormed = 0x20000;
    static constexpr uint32_t kDocIllFormed = 0x40000;
    int start = 0;           // offset of its "<"
    int length = 0;          // to the end of its end tag (or start tag)
    int startTagLength = 0;
    int endTagLength = 0;
    uint32_t flags = 0;
    int parent = 0;
    int firstChild = 0;
    int next = 0;            // 0 for the last child
    int prev = 0;            // for the first child: the last child
  };

  bool parse(bool keepMessage);
  void parseElements(mfc_rep::String& message);
  void markError(int element);
  void appendChild(int parent, int child);
  void insertAfter(int parent, int sibling, int child);
  void closeNotEnded(int element);
  bool namesEqual(const char* a, int aLength, const char* b, int bLength) const;
  bool nameMatches(int element, const char* name) const;
  int findFrom(int first, const char* name) const;
  mfc_rep::String tagName(int element) const;
  mfc_rep::String elementData(int element) const;
  int contentEnd(int element) const;
  void openEmptyElement(int element, bool lineBreaks);
  void shiftAfter(int offset, int delta, int except);
  void growAncestors(int from, int delta);

  mfc_rep::String m_strDoc;
  mfc_rep::String m_strMessage;
  uint32_t m_docFlags = 0;
  std::vector<ElementRecord> m_elements;  // record 0 is the document
  // The largest start of any element record, once known: an edit after it
  // moves no record, so appending to a document stays linear.
  int m_lastStart = -1;
  bool m_lastStartKnown = false;
  int m_iPosParent = 0;
  int m_iPos = 0;
  int m_iPosChild = 0;
};

}  // namespace compiler
