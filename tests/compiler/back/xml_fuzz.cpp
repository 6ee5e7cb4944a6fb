// Fuzz target of the XML reader: any bytes are parsed and walked whole, and the
// writer's promises are checked on them: values read back unchanged, and an
// element added to a well-formed document keeps it well formed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compiler/back/xml_document.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void walk(compiler::XmlDocument& doc, int depth) {
  while (doc.findChildElement()) {
    doc.getChildData();
    doc.getChildTagName();
    if (depth < 200 && doc.intoElement()) {
      doc.getElementPath();
      doc.getInnerText();
      walk(doc, depth + 1);
      doc.outOfElement();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (uint32_t flags : {0u, compiler::XmlDocument::kIgnoreCase}) {
    compiler::XmlDocument doc;
    doc.setDocumentFlags(flags);
    const bool wellFormed = doc.setDocument(mfc_rep::String(input));
    check(doc.getDocument().str() == input);
    check(wellFormed == doc.isWellFormed());
    if (doc.findElement()) {
      doc.getData();
      walk(doc, 0);
    }
    if (wellFormed) {
      doc.resetPosition();
      check(doc.findElement());
      check(doc.addChildElement("Added", "1"));
      compiler::XmlDocument again;
      again.setDocumentFlags(flags);
      check(again.setDocument(doc.getDocument()));
    }
  }

  // Values: the bytes up to the first NUL, escaped or as CDATA, read back.
  const std::string value(input.c_str());
  compiler::XmlDocument writer;
  writer.addElement("Root");
  writer.addChildElement("V", value.c_str());
  writer.addChildElement("C", value.c_str(), compiler::XmlDocument::kWithCdata);
  compiler::XmlDocument reader;
  check(reader.setDocument(writer.getDocument()));
  check(reader.findChildElement("V") && reader.getChildData().str() == value);
  check(reader.findChildElement("C") && reader.getChildData().str() == value);
  check(compiler::XmlDocument::unescapeText(compiler::XmlDocument::escapeText(value.c_str(), 0).c_str()).str() ==
        value);
  return 0;
}
