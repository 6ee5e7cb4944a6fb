// The overload table: script functions declared more than once under one name
// with different parameter types. Each variant has an internal name (the plain
// name for the first, name@n for later ones) under which it is declared; a call
// finds its variant from the types of its arguments. Lives in the compiler
// object for one compilation; reports nothing.
#pragma once
#include <map>
#include <string>

class OverloadTable {
 public:
  // True when the name has variants.
  bool has(const std::string& name) const;
  // Enters a variant with the given parameter types ("LONG,DOUBLE") and returns
  // its internal name: the name itself for the first variant, else name + "@" +
  // the number of keys already stored for the name. The signature and its
  // class are both keys of the variant.
  std::string add(const std::string& name, const std::string& signature);
  // The internal name of the variant that takes arguments of the given types
  // (joined by ","); empty when the name has no variants or none matches.
  std::string resolve(const std::string& name, const std::string& argumentTypes) const;
  // The signature with the numeric types folded to "VV" and the character and
  // interface pointers to "PP".
  static std::string signatureClass(const std::string& signature);
  // True when the types are equal or both are pointers.
  static bool typesCompatible(const std::string& argument, const std::string& parameter);

  void clear() { variants_.clear(); }

 private:
  using Keys = std::map<std::string, std::string>;  // signature key -> internal name
  std::string exactMatch(const Keys& keys, const std::string& types) const;
  std::map<std::string, Keys> variants_;
};
