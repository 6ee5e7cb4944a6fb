// Template emission: the CMachineCode's tables and buffers, and the walk that
// turns an expanded template text into bytes in the code buffer. Every write
// into the code buffer goes through here and is checked against CodeLimit
// before anything is written.
#include <cstdlib>
#include <cstring>

#include "compiler/back/machine_code.h"

namespace compiler {

uint32_t CodeLimit = 0x600000;

namespace {

// Room kept per template character and for the few bytes written around
// templates.
constexpr uint64_t kBytesPerCharacter = 4;
constexpr uint64_t kSlack = 256;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

CMachineCode::CMachineCode() { InitCodeTemplates(m_CodeTemplates, m_InstructionTemplates); }

CMachineCode::~CMachineCode() {
  free(m_pCode);
  free(m_pDataBlock);
}

mfc_rep::String CMachineCode::ExpandTemplate(const mfc_rep::String& text, const int flags[3]) const {
  return compiler::ExpandTemplate(m_InstructionTemplates, text, flags);
}

int CMachineCode::EmitTemplate(const mfc_rep::String& text, const uint32_t values[3], const int flags[3]) {
  if (text.isEmpty()) return 0;
  return emit(text, values, flags) ? 1 : 0;
}

bool CMachineCode::emit(const mfc_rep::String& text, const uint32_t values[3], const int flags[3]) {
  if (text.isEmpty()) return true;
  const std::string expanded = ExpandTemplate(text, flags).str();
  if (!m_pCode || m_dwCodeLength + kBytesPerCharacter * expanded.size() + kSlack > CodeLimit) {
    ReportCodeError("Code exceeds limit (normally 6 MB)");
    return false;
  }
  for (size_t i = 0; i + 1 < expanded.size();) {
    const char c = expanded[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == '%' || c == '#') {
      const int n = expanded[i + 1] - '0';
      const uint32_t value = n >= 1 && n <= 3 ? values[n - 1] : 0;
      if (c == '#') m_JumpFields.push_back(m_dwCodeLength);
      memcpy(m_pCode + m_dwCodeLength, &value, 4);
      m_dwCodeLength += 4;
    } else {
      m_pCode[m_dwCodeLength++] = static_cast<uint8_t>(hexDigit(c) * 16 + hexDigit(expanded[i + 1]));
    }
    i += 2;
  }
  return true;
}

bool CMachineCode::emit(const mfc_rep::String& text, uint32_t value1, int flag1) {
  const uint32_t values[3] = {value1, 0, 0};
  const int flags[3] = {flag1, 0, 0};
  return emit(text, values, flags);
}

void CMachineCode::patchJumpFields() {
  for (uint32_t field : m_JumpFields) {
    int32_t target;
    memcpy(&target, m_pCode + field, 4);
    const int32_t rel = static_cast<int32_t>(m_DebugInfo.ICodeToMac[target] - (field + 4));
    memcpy(m_pCode + field, &rel, 4);
  }
  m_JumpFields.clear();
}

}  // namespace compiler
