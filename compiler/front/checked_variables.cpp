// Checked variables: pointers to structures that a script initialises in
// their declaration, from a string, from a brace list read as raw text, or
// from a list of member initialisers. The initialiser becomes a static object
// of the structure (a generated constant), the variable is declared as its
// address, and the data checker of the program database gets an item, so that
// the back end can prepare the structure when the image is loaded.
#include "backend_links.h"
#include "char_source.h"
#include "compiler/back/file_manager.h"
#include "compiler/back/text_utils.h"
#include "compiler_object.h"

namespace {

// The structure a checked type points to ("POINTER(STRUCT@n)" gives
// "STRUCT@n"); empty for any other type.
std::string checkedStructure(const std::string& type) {
  std::string head, inner;
  splitAtBrackets(type, "()", head, inner);
  if (head != "POINTER" || inner.compare(0, 6, "STRUCT") != 0) return "";
  return inner;
}

// Declares the variable as the address of a new static object whose
// definition is `object`, and records the checker item.
void declareChecked(CCompiler& compiler, const std::string& type, const std::string& name,
                    const std::string& structure, const std::string& object,
                    const std::string& initText) {
  CSymbolTable& symbols = compiler.symbols;
  std::string constant = symbols.makeConstant("const", object, 1);
  symbols.markSymbolStructsUsed(constant);
  compiler.checkRedefinition(name, type + ";ADDROF:" + constant, 1, 1);
  compiler::FileInfo file = frontlink::fileManager().getFileInfo(compiler.currentFileIndex);
  mfc_rep::String position, sourceLine;
  compiler::FormatErrorPosition(file, compiler.sourceLine, position, sourceLine);
  frontlink::addCheckedItem(symbols.resolveName(name), symbols.declaredStructName(structure),
                            initText, position.c_str(), sourceLine.c_str());
}

}  // namespace

bool CCompiler::declareCheckedString(const std::string& type, const std::string& name,
                                     const std::string& value) {
  std::string structure = checkedStructure(type);
  if (structure.empty()) return false;
  std::vector<std::string> fields = splitToVector(symbols.lookup(value), ";");
  if (fields.size() < 2 || fields[0] != "ARRAY(CHAR)") return false;
  declareChecked(*this, type, name, structure, structure, fields[1]);
  return true;
}

void CCompiler::declareCheckedList(const std::string& type, const std::string& name) {
  if (type.compare(0, 6, "STRUCT") == 0) return;
  std::string structure = checkedStructure(type);
  if (structure.empty() || !frontlink::hasCheckParseFunction(symbols.declaredStructName(structure)))
    return;
  // The list up to its closing brace, as written; a comment counts as a blank
  // (a line comment keeps its line end).
  CSourceLexer reader(sourceLine);
  std::string text;
  for (;;) {
    int code = reader.nextToken();
    // A list that the input ends in is left to the parser, which reports it.
    if (code == kSourceEnd) return;
    if (code == '}') break;
    if (code != kSourceComment) {
      text += reader.tokenText();
    } else {
      std::string comment = reader.tokenText();
      text += !comment.empty() && comment.back() == '\n' ? " \n" : " ";
    }
  }
  // The parser reads "^" (an empty member list) and the closing brace next.
  reader.unput('}');
  reader.unput('^');
  declareChecked(*this, type, name, structure, structure, "{" + text + "}");
}

int CCompiler::initStruct(const std::string& type, const std::string& name,
                          const std::string& list) {
  std::string structure = checkedStructure(type);
  if (structure.empty()) {
    errorAtSource("Wrong type for struct initialization");
    return 0;
  }
  if (list == "(NULL)") return 1;
  if (symbols.inFunction) {
    errorAtSource("Can't initialize global structs in functions");
    return 0;
  }
  std::string items;
  for (const std::string& item : splitToVector(list, "|")) {
    size_t colon = item.find(':');
    std::string member = item.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
    std::string definition = symbols.memberDefinition(structure, member);
    if (definition.empty()) {
      errorAtSource("'" + member + "' : is not a member of '" +
                    symbols.declaredStructName(structure) + "'");
      return 0;
    }
    std::string memberType = definition.substr(0, definition.find(';'));
    bool number = value.compare(0, 6, "@const") == 0 && typeOfSymbol(value) == "LONG";
    std::string text;
    if ((memberType.compare(0, 5, "ARRAY") == 0 || memberType.compare(0, 7, "POINTER") == 0) &&
        !number) {
      // The member holds the address of the named object (of the array
      // itself, not of the pointer made from its name).
      std::string array = takeBackArrayPointer(value);
      text = "ADDROF:" + (array.empty() ? value : array);
    } else {
      text = initialValueText(memberType, value);
      if (text.empty()) {
        errorAtSource("Not a constant initializer: " + member);
        return 0;
      }
    }
    items += (items.empty() ? "" : "|") + member + ":" + text;
  }
  declareChecked(*this, type, name, structure, structure + ";" + items, items);
  return 1;
}
