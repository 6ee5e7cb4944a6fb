// Whole-file load and save of an XML document. The compiler itself passes
// document texts through memory; these are for tools and tests. A save
// replaces the file atomically: the old file stays whole until the new one is
// in place.
#include <cerrno>
#include <cstring>
#include <string>

#include "compiler/back/mfc_file.h"
#include "compiler/back/xml_document.h"
#include "platform/file_replacement.h"
#include "platform/folders.h"

namespace compiler {

bool XmlDocument::load(const char* path) {
  mfc_rep::File file;
  if (!file.open(path, mfc_rep::File::kBinary)) {
    m_strMessage = strerror(errno);
    return false;
  }
  const long length = file.getLength();
  if (length < 0) {
    m_strMessage = strerror(errno);
    return false;
  }
  std::string text(static_cast<size_t>(length), '\0');
  const int done = file.read(text.data(), static_cast<int>(length));
  text.resize(static_cast<size_t>(done > 0 ? done : 0));
  m_strDoc = mfc_rep::String(text);
  m_strMessage.format("%s%d bytes", "Read ", done);
  return parse(true);
}

bool XmlDocument::save(const char* path) {
  platform::FileReplacement file(platform::convertPath(path ? path : ""));
  if (!file.write(m_strDoc.c_str(), static_cast<size_t>(m_strDoc.length())) || !file.commit()) {
    m_strMessage = strerror(file.error() ? file.error() : EIO);
    return false;
  }
  m_strMessage.format("%s%d bytes", "Wrote ", m_strDoc.length());
  return true;
}

}  // namespace compiler
