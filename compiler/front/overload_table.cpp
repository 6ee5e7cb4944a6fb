// The overload table (see overload_table.h): variants of a script function
// under internal names, and the choice of a variant from argument types.
#include "overload_table.h"

#include <set>
#include <vector>

#include "compiler/back/text_utils.h"

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

size_t parameterCount(const std::string& types) { return splitToVector(types, ",").size(); }

bool isPointerType(const std::string& type) {
  return type.compare(0, 7, "POINTER") == 0 || type.compare(0, 5, "ARRAY") == 0;
}
bool isFloatingType(const std::string& type) { return type == "DOUBLE" || type == "FLOAT" || type == "FIXED"; }

// Whether each argument can be passed as the parameter at its place: no
// floating-point value where an address is expected, and no address where a
// number is. An integer may still stand for an address (0 for none).
bool argumentsFit(const std::vector<std::string>& arguments, const std::string& key) {
  const std::vector<std::string> parameters = splitToVector(key, ",");
  for (size_t i = 0; i < arguments.size() && i < parameters.size(); ++i) {
    if (parameters[i] == "VV" || parameters[i] == "PP") continue;  // the class keys are checked through their signature
    if (isPointerType(parameters[i]) && isFloatingType(arguments[i])) return false;
    if (isPointerType(arguments[i]) && !isPointerType(parameters[i]) && parameters[i] != "...") return false;
  }
  return true;
}

}  // namespace

bool OverloadTable::has(const std::string& name) const { return variants_.count(name) != 0; }

std::string OverloadTable::add(const std::string& name, const std::string& signature) {
  Keys& keys = variants_[name];
  std::string internal = keys.empty() ? name : name + "@" + std::to_string(keys.size());
  if (keys.count(signature)) {
    keys[signature] = internal;
    return internal;
  }
  keys[signature] = internal;
  keys[signatureClass(signature)] = internal;
  return internal;
}

std::string OverloadTable::signatureClass(const std::string& signature) {
  std::string text = signature;
  for (const char* numeric : {"DOUBLE", "FLOAT", "FIXED", "LONG"}) text = replaceAll(text, numeric, "VV");
  for (const char* pointer : {"POINTER(CHAR)", "POINTER(STRUCT@6)"}) text = replaceAll(text, pointer, "PP");
  return text;
}

bool OverloadTable::typesCompatible(const std::string& argument, const std::string& parameter) {
  return argument == parameter ||
         (argument.compare(0, 7, "POINTER") == 0 && parameter.compare(0, 7, "POINTER") == 0);
}

std::string OverloadTable::exactMatch(const Keys& keys, const std::string& types) const {
  auto found = keys.find(types);
  return found == keys.end() ? "" : found->second;
}

std::string OverloadTable::resolve(const std::string& name, const std::string& argumentTypes) const {
  auto entry = variants_.find(name);
  if (entry == variants_.end()) return "";
  const Keys& keys = entry->second;
  std::string found = exactMatch(keys, argumentTypes);
  if (!found.empty()) return found;

  std::vector<std::string> arguments = splitToVector(argumentTypes, ",");
  const std::string& firstKey = keys.begin()->first;
  if (firstKey.find("...", 1) != std::string::npos && name.compare(0, 5, "enter") == 0) {
    std::string firstArgument = arguments.empty() ? "" : arguments[0];
    for (const auto& [key, internal] : keys)
      if (typesCompatible(firstArgument, key.substr(0, key.find(',')))) return internal;
  }

  // A key and its class name one variant, so the variants are counted, not
  // the keys: one variant with as many parameters as there are arguments, and
  // able to take them, wins. A variant that would take a number as an address
  // (two signals where a signal array and its count are expected) is passed
  // over, so the call goes to the variable-argument variant.
  std::set<std::string> sameCount, unfit;
  for (const auto& [key, internal] : keys) {
    if (parameterCount(key) != arguments.size()) continue;
    sameCount.insert(internal);
    if (!argumentsFit(arguments, key)) unfit.insert(internal);
  }
  for (const std::string& internal : unfit) sameCount.erase(internal);
  if (sameCount.size() == 1) return *sameCount.begin();

  std::string widened = replaceAll(replaceAll(argumentTypes, "ARRAY(", "POINTER("), "DOUBLE", "FLOAT");
  if (!(found = exactMatch(keys, widened)).empty()) return found;
  widened = replaceAll(widened, "FLOAT", "DOUBLE");
  if (!(found = exactMatch(keys, widened)).empty()) return found;
  widened = replaceAll(widened, "LONG", "DOUBLE");
  if (!(found = exactMatch(keys, widened)).empty()) return found;
  return exactMatch(keys, signatureClass(widened));
}
