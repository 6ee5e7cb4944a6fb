// Shared helpers of the script header tests: the symbol table and the calls
// of an intermediate-code text, the record table that the header generator
// writes (record_fields.inc), and the script types of C++ host signatures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/plot_store.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/matrix_record.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"

namespace header_test {

// What the tests read of an intermediate-code text.
struct ICode {
  std::vector<std::string> symbolLines;        // the symbol-table section, one line each
  std::map<std::string, std::string> globals;  // global name -> definition
  std::map<int, std::string> structs;          // struct number -> member list
  std::vector<std::string> calls;              // operand 1 of every CALL, in order
};
ICode readICode(const std::string& text);

// The struct number in a type text such as "POINTER(STRUCT@3)"; -1 when none.
int structNumber(const std::string& type);

// Kinds of a record field, for reading it back from a script.
enum class FieldKind { kDouble, kFloat, kInt, kPointer, kOther };

// One field of a record that scripts read, from record_fields.inc.
struct RecordField {
  const char* record;  // the script structure's name
  const char* field;   // the C++ field; the script member is "_" + field
  size_t offset;
  size_t size;
  FieldKind kind;      // of the field, or of one element of an array field
  size_t elements;     // 0 for a field that is no array
};
const std::vector<RecordField>& recordFields();
// Size of each record: the C++ sizeof, or the script layout's size for a
// record the engine does not declare yet.
const std::map<std::string, size_t>& recordSizes();

// The script type word of a C++ type in a host signature: numbers and
// pointers as the compiler writes them, a record by its script name.
template <typename T, typename = void>
struct ScriptWord;
template <> struct ScriptWord<void> { static std::string text() { return "VOID"; } };
template <> struct ScriptWord<double> { static std::string text() { return "DOUBLE"; } };
template <> struct ScriptWord<float> { static std::string text() { return "FLOAT"; } };
template <> struct ScriptWord<char> { static std::string text() { return "CHAR"; } };
template <> struct ScriptWord<char16_t> { static std::string text() { return "SHORT"; } };
template <typename T>
struct ScriptWord<T, std::enable_if_t<std::is_integral_v<T> && sizeof(T) == 4>> {
  static std::string text() { return "LONG"; }
};
// A function pointer is the scripts' `function`, a void pointer.
template <typename R, typename... A>
struct ScriptWord<R(A...)> {
  static std::string text() { return "VOID"; }
};
template <typename T>
struct ScriptWord<T*> {
  static std::string text() { return "POINTER(" + ScriptWord<std::remove_const_t<T>>::text() + ")"; }
};
template <> struct ScriptWord<engine::TradeRecord> { static std::string text() { return "TradeRecord"; } };
template <> struct ScriptWord<engine::ContractEntry> { static std::string text() { return "ContractEntry"; } };
template <> struct ScriptWord<engine::MatrixRecord> { static std::string text() { return "MatrixRecord"; } };
template <> struct ScriptWord<analysis::PlotElement> { static std::string text() { return "PlotElement"; } };

// "cdecl,<result>,<parameter>,..." as the compiler writes a function's
// signature; "..." ends a variable parameter list. Empty for a stand-in row.
template <typename R, typename... A>
std::string hostSignature(R (*)(A...)) {
  std::string text = "cdecl," + ScriptWord<R>::text();
  ((text += "," + ScriptWord<A>::text()), ...);
  return text;
}
template <typename R, typename... A>
std::string hostSignature(R (*)(A..., ...)) {
  std::string text = "cdecl," + ScriptWord<R>::text();
  ((text += "," + ScriptWord<A>::text()), ...);
  return text + ",...";
}
inline std::string hostSignature(std::nullptr_t) { return ""; }

// The C++ signature of the host of registration i (empty for a stand-in).
const std::string& hostSignatureOf(int registration);

}  // namespace header_test
