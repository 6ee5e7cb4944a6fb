// A strict check of an HTML page for the status page tests: every element is
// known, closed in order (void elements never), attributes are well formed,
// text holds no raw '<' and only valid character references, tables and
// paragraphs hold what they may. Returns the faults found, empty when none.
#pragma once

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace analysis {

// One pass moves i from left to right while open holds the elements still to be closed, innermost
// last. A fault is recorded and the scan goes on, so one call can report several. Only a comment
// without an end and a tag without its '>' return at once, because they leave no place to go on
// from.
inline std::vector<std::string> checkHtml(const std::string& page) {
  static const std::set<std::string> known = {"html", "head", "meta", "title", "link", "body", "h1", "h2",
                                              "table", "tr", "th", "td", "b", "i", "br", "p", "pre", "img",
                                              "div", "span", "style"};
  static const std::set<std::string> voids = {"meta", "link", "br", "img"};
  static const std::set<std::string> blocks = {"p", "pre", "table", "div", "h1", "h2"};
  static const std::set<std::string> entities = {"amp", "lt", "gt", "quot", "#39", "nbsp"};
  std::vector<std::string> faults;
  std::vector<std::string> open;
  auto fault = [&](size_t at, const std::string& what) {
    faults.push_back(what + " at " + std::to_string(at) + ": " + page.substr(at, 40));
  };
  auto inside = [&](const std::string& name) {
    for (const std::string& o : open)
      if (o == name) return true;
    return false;
  };
  size_t i = 0;
  if (page.compare(0, 15, "<!DOCTYPE html>") == 0) i = 15;
  while (i < page.size()) {
    const char c = page[i];
    if (c == '&') {
      const size_t end = page.find(';', i);
      // For "&amp;" the lookup gets the three characters between the signs. After a bare '&' it
      // gets the whole text up to the next ';', which is no known name. Only the '&' itself is
      // skipped afterwards, so a '<' in that text is still seen.
      if (end == std::string::npos || !entities.count(page.substr(i + 1, end - i - 1))) fault(i, "bad reference");
      i++;
      continue;
    }
    if (c != '<') {
      i++;
      continue;
    }
    if (page.compare(i, 4, "<!--") == 0) {
      const size_t end = page.find("-->", i);
      if (end == std::string::npos) return faults.push_back("open comment"), faults;
      i = end + 3;
      continue;
    }
    const bool closing = i + 1 < page.size() && page[i + 1] == '/';
    size_t p = i + (closing ? 2 : 1);
    std::string name;
    while (p < page.size() && std::isalnum(static_cast<unsigned char>(page[p]))) name += page[p++];
    if (name.empty()) {
      fault(i, "raw '<' in text");
      i++;
      continue;
    }
    if (!known.count(name)) fault(i, "unknown element " + name);
    // Attributes: name, name=value or name="value".
    while (p < page.size() && page[p] != '>') {
      if (std::isspace(static_cast<unsigned char>(page[p]))) {
        p++;
        continue;
      }
      size_t start = p;
      while (p < page.size() && (std::isalnum(static_cast<unsigned char>(page[p])) || page[p] == '-')) p++;
      // An end tag may hold nothing but white space after its name. "<br/>" fails here too,
      // because '/' cannot start an attribute name.
      if (p == start || closing) {
        fault(start, "bad attribute");
        break;
      }
      // p may equal the page's size here; the const string then yields a NUL character and the
      // comparison fails.
      if (page[p] == '=') {
        p++;
        if (page[p] == '"') {
          const size_t end = page.find('"', p + 1);
          if (end == std::string::npos || page.substr(p + 1, end - p - 1).find('<') != std::string::npos) {
            fault(p, "bad attribute value");
            break;
          }
          p = end + 1;
        } else {
          start = p;
          while (p < page.size() && !std::isspace(static_cast<unsigned char>(page[p])) && page[p] != '>' &&
                 std::string("\"'=<`").find(page[p]) == std::string::npos)
            p++;
          if (p == start) fault(start, "empty attribute value");
        }
      }
    }
    if (p >= page.size()) return faults.push_back("open tag " + name), faults;
    // From here on i is behind the '>', so the faults below quote the text after the tag.
    i = p + 1;
    if (closing) {
      if (voids.count(name)) fault(i, "end tag of void element " + name);
      // On a mismatch the stack stays as it is. In "<b><i></b></i>" the "</b>" meets i and is a
      // fault, "</i>" then closes i, and b is reported as unclosed at the end.
      if (open.empty() || open.back() != name)
        fault(i, "end tag " + name + " closes " + (open.empty() ? std::string("nothing") : open.back()));
      else
        open.pop_back();
      continue;
    }
    // The whole stack is searched, so a table in a b in a p is a fault too; tr, td and th look at
    // their direct parent alone.
    if (blocks.count(name) && inside("p")) fault(i, name + " inside p");
    if (name == "tr" && (open.empty() || open.back() != "table")) fault(i, "tr outside table");
    if ((name == "td" || name == "th") && (open.empty() || open.back() != "tr")) fault(i, name + " outside tr");
    if (!voids.count(name)) open.push_back(name);
  }
  for (const std::string& o : open) faults.push_back("unclosed " + o);
  return faults;
}

}  // namespace analysis
