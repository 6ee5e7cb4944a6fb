// Code generation: one quadruple of the intermediate code becomes x86 code in
// the CMachineCode's buffer. Most operations are a template lookup by the
// operation word and the operand types; function entry and exit, argument
// pushes, calls, truncating conversions and string comparisons are fixed
// sequences built here. Writes only into the code buffer (through the
// emitter), the data block's function slots, the code map and the debug
// records; every failure is reported at the quadruple's source line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/machine_code.h"
#include "compiler/back/program_database.h"
#include "compiler/back/text_utils.h"

namespace compiler {

int32_t currentFunctionPosition = 0;

namespace {

// Moves ESP down by EAX bytes, touching every 4096-byte page on the way;
// EAX and the flags are clobbered, ECX is kept.
const char* const kStackProbe =
    "51 3D00100000 8D4C24 087214 81E900100000 2D00100000 8501 3D00100000 73EC 2BC8 8BC4 8501 8BE1 8B08 8B4004 50 C3";
// Pops ST(0) and returns it in EDX:EAX as a 64-bit integer truncated toward
// zero (rounding control 11 for one fistp, then restored).
const char* const kFloatToInteger =
    "55 8BEC 83C4F4 9B D97DFE 9B 668B45FE 80CC0C 668945FC D96DFC DF7DF4 D96DFE 8B45F4 8B55F8 C9 C3";
// Pops ST(0) into EAX as a FLOAT, or into EDX:EAX as a DOUBLE, through the stack.
const char* const kST0ToEax = "50 D91C24 58";
const char* const kST0ToEdxEax = "52 50 DD1C24 58 5A";

// Parameters of a stdcall function are removed by "ret imm16".
constexpr uint32_t kMaxStdcallParameterBytes = 0xFFFF;
// Frames from this size on are reserved through the stack probe.
constexpr uint32_t kPageSize = 0x1000;
// Parameters up to this size are copied by single moves instead of rep movsb.
constexpr uint32_t kSingleMoveParameterBytes = 64;

bool isMainName(const mfc_rep::String& name) { return name.equalsText("main") || name.equalsText("WinMain"); }

bool contains(const mfc_rep::String& text, const char* part) { return text.str().find(part) != std::string::npos; }

// Argument signature code of a pushed type; 0 for a type that cannot be passed.
int signatureCode(const mfc_rep::String& type) {
  static const char* const kCodes[] = {"", "CHAR", "SHORT", "FIXED", "LONG", "FLOAT", "DOUBLE", "POINTER"};
  for (int code = 1; code < 8; ++code)
    if (type.equalsText(kCodes[code])) return code;
  return 0;
}

// The message for an operation that has no template. Assigning a whole
// structure is the one that a C programmer writes in good faith; it is named
// in the script's words. Every other key is named as it is.
mfc_rep::String missingTemplateText(const mfc_rep::String& key) {
  if (key.str().rfind("EQU:STRUCT", 0) == 0)
    return "struct assignment: copy a struct with memcpy or member by member";
  return "Wrong type " + key;
}

// The message for an argument of a type that can't be pushed; a structure,
// which C would pass by value, is named in the script's words.
mfc_rep::String unpassableTypeText(const mfc_rep::String& type) {
  if (type.str().rfind("STRUCT", 0) == 0) return "can't pass a struct to functions: pass a pointer to it";
  return "can't pass " + type + " to functions";
}

}  // namespace

int CMachineCode::readQuadruple(const mfc_rep::String& line, Quadruple& q) const {
  std::string fields[4];
  int count = 4;
  splitToArray(line.str(), ";", fields, count);
  q.op = fields[0];
  for (int i = 0; i < 3; ++i) {
    Operand& o = q.operand[i];
    o.text = fields[i + 1];
    if (o.text.isEmpty()) continue;
    if (const CMachineSymbol* symbol = m_SymbolMap.findSymbol(o.text)) {
      o.known = true;
      o.symbol = *symbol;
      o.value = symbol->dwOffset;
      o.flag = symbol->bInDataBlock ? 1 : 0;
    } else {
      o.number = static_cast<int32_t>(strtol(o.text.c_str(), nullptr, 10));
    }
    q.values[i] = o.value;
    q.flags[i] = o.flag;
  }
  q.key = q.op + ":" + q.operand[0].type() + ":" + q.operand[1].type() + ":" + q.operand[2].type();
  auto it = m_CodeTemplates.find(q.key);
  if (it != m_CodeTemplates.end()) q.templateText = it->second;
  return 0;
}

bool CMachineCode::emitOperands(const mfc_rep::String& text, const Quadruple& q) {
  return emit(text, q.values, q.flags);
}

int CMachineCode::EmitRuntimeHelpers() {
  m_nLineCounter = 0;
  free(m_pCode);
  m_pCode = static_cast<uint8_t*>(malloc(CodeLimit));
  m_dwCodeLength = 0;
  m_nICodePos = 0;
  m_JumpFields.clear();
  m_dwStackProbeOffset = m_dwCodeLength;
  emit(kStackProbe);
  m_dwFloatToIntOffset = m_dwCodeLength;
  emit(kFloatToInteger);
  return 0;
}

int CMachineCode::ReportCodeError(const mfc_rep::String& message) {
  const FileManager& files = programDatabase().fileManager;
  const FileManager::SourcePosition source = files.sourceOfICode(m_nICodePos);
  reportCompileError(files.getFileInfo(source.first), source.second, "Syntax error: " + message);
  return 0;
}

void CMachineCode::recordDebugMark(const Quadruple& q) {
  uint32_t kind = 0;
  uint32_t jump = static_cast<uint32_t>(q.operand[2].number);
  if (q.op.equalsText("GOTO")) {
    kind = kMarkJump;
  } else if (q.op.equalsText("TRUEGOTO") || q.op.equalsText("FALSEGOTO")) {
    kind = kMarkBranch;
  } else if (q.op.equalsText("LOCALCALL")) {
    kind = kMarkLocalCall;
  } else if (q.op.equalsText("EndFunction")) {
    kind = kMarkFunctionEnd;
    jump = static_cast<uint32_t>(currentFunctionPosition);
  } else {
    return;
  }
  DbgMarkRecord& mark = m_DebugInfo.DbgMark[m_nICodePos];
  mark.type = kind;
  mark.position = static_cast<uint32_t>(m_nICodePos);
  mark.jump = jump;
}

int CMachineCode::GenerateFunctionCode(const mfc_rep::String& line) {
  if (abortFlag) return 0;
  Quadruple q;
  readQuadruple(line, q);
  return generateQuadruple(q);
}

int CMachineCode::generateQuadruple(Quadruple& q) {
  if (abortFlag) return 0;
  if (m_CallState.resultInST0 != 0) {
    const int taken = takeResultFromST0(q);
    if (taken >= 0) return taken;
  }
  const mfc_rep::String& op = q.op;
  const bool begin = op.equalsText("BeginFunction");
  if (begin && isMainName(q.operand[2].text)) {
    m_dwEntryOffset = m_dwCodeLength;
    m_bMainFlag = 1;
  }
  if (begin) currentFunctionPosition = m_nICodePos;
  if (debugFlag) {
    if (begin && isMainName(q.operand[2].text)) m_DebugInfo.m_nMainICodePos = m_nICodePos;
    recordDebugMark(q);
    // The debugger's break site.
    if (!emit("909090909090")) return 0;
  }
  if (m_pRewrite && m_pRewrite->kind == Rewrite::kText)
    return emit(m_pRewrite->text, m_pRewrite->values, m_pRewrite->flags) ? 1 : 0;

  if (begin) return beginFunction(q);
  if (op.equalsText("EndFunction")) return endFunction(q);
  if (op.equalsText("PUSH")) return pushArgument(q);
  if (op.equalsText("CALL")) return callFunction(q, false);
  if (op.equalsText("LOCALCALL")) return callFunction(q, true);
  if (op.equalsText("GOTO") || op.equalsText("TRUEGOTO") || op.equalsText("FALSEGOTO")) {
    if (q.templateText.isEmpty()) return ReportCodeError("Can't go to " + q.key + ".");
    q.values[2] = static_cast<uint32_t>(q.operand[2].number);
    return emitOperands(q.templateText, q) ? 1 : 0;
  }
  if (op.equalsText("GETPVALUE")) {
    // ECX = size of the object pointed to; a struct is copied with rep movsb.
    if (!emit("B9%1", static_cast<uint32_t>(typeSize(q.operand[0].symbol.strInnerType)))) return 0;
    if (contains(q.operand[2].type(), "STRUCT")) {
      const mfc_rep::String key = op + ":" + q.operand[0].type() + ":" + q.operand[1].type() + ":STRUCT";
      auto it = m_CodeTemplates.find(key);
      q.templateText = it == m_CodeTemplates.end() ? mfc_rep::String() : it->second;
    }
  } else if (op.equalsText("P_ADD") || op.equalsText("P_SUB") || op.equalsText("SETPVALUE") ||
             op.equalsText("P_INC") || op.equalsText("P_DEC")) {
    // ECX = the element size that the pointer templates scale by.
    if (!emit("B9%1", static_cast<uint32_t>(typeSize(q.operand[2].symbol.strInnerType)))) return 0;
  } else if (op.equalsText("GETADDR")) {
    auto it = m_CodeTemplates.find("GETADDR:::" + q.operand[2].type());
    q.templateText = it == m_CodeTemplates.end() ? mfc_rep::String() : it->second;
  } else if (op.equalsText("CONV")) {
    const mfc_rep::String& from = q.operand[0].type();
    const mfc_rep::String& to = q.operand[2].type();
    if ((from.equalsText("DOUBLE") || from.equalsText("FLOAT")) &&
        (to.equalsText("LONG") || to.equalsText("CHAR") || to.equalsText("SHORT") || to.equalsText("POINTER")))
      return truncatingConversion(q);
  }

  if (!op.isEmpty() && q.templateText.isEmpty()) {
    static const char* const kStringCompares[] = {"EQ:POINTER:ARRAY:LONG", "EQ:ARRAY:POINTER:LONG",
                                                  "EQ:ARRAY:ARRAY:LONG",   "NE:POINTER:ARRAY:LONG",
                                                  "NE:ARRAY:POINTER:LONG", "NE:ARRAY:ARRAY:LONG"};
    for (const char* key : kStringCompares)
      if (q.key.equalsText(key)) return compareStrings(q);
    return ReportCodeError(missingTemplateText(q.key));
  }
  return emitOperands(q.templateText, q) ? 1 : 0;
}

// The function's slot gets its code offset; the prologue saves the callee's
// registers, finds the data block, reserves the frame (zeroed for variadic
// functions and for the functions the text marks with the zero-frame field)
// and copies the arguments into it.
int CMachineCode::beginFunction(const Quadruple& q) {
  const Operand& function = q.operand[2];
  const mfc_rep::String& name = function.text;
  if (function.known && function.symbol.bInDataBlock && m_pDataBlock &&
      uint64_t(function.value) + 4 <= m_dwDataSize) {
    memcpy(m_pDataBlock + function.value, &m_dwCodeLength, 4);
  }
  m_SymbolMap.codeMap()[name] = -static_cast<int32_t>(m_dwCodeLength);
  uint32_t frameBytes = 0, parameterBytes = 0;
  if (!m_SymbolMap.getFunctionFrame(name, &frameBytes, &parameterBytes)) return 1;
  if (function.symbol.strCallingConvention.equalsText("stdcall") && parameterBytes > kMaxStdcallParameterBytes)
    return ReportCodeError("stdcall function " + name + " has more than 65535 bytes of parameters");

  if (!emit("55535657")) return 0;
  // EBX = address of the pop minus its distance from the data block's start.
  if (!emit("E800000000 58 8BD8 81EB %1", m_dwDataSize + m_dwCodeLength + 5)) return 0;
  if (positionTraceWord &&
      !emit("83E8 09 A3 %1", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&positionTraceWord))))
    return 0;
  // ESI = the first argument, above the four saved registers and the return address.
  if (!emit("8BF4 83C6 14")) return 0;
  if (frameBytes < kPageSize) {
    if (!emit("81EC %1", frameBytes)) return 0;
  } else {
    if (!emit("B8 %1", frameBytes)) return 0;
    if (!emit("E8 %1", m_dwStackProbeOffset - m_dwCodeLength - 5)) return 0;
  }
  if ((function.symbol.bVariadic || function.symbol.bZeroFrame) && frameBytes > 0) {
    if (!emit("B8 %1 8BEC C6450000 45 48 75F8 ", frameBytes)) return 0;
  }
  // The parameters are copied into the frame: EDI = ESP, and at the end ESI
  // and EDI behind the parameters and ECX = 0, as rep movsb leaves them. Its
  // start-up costs more than a few single moves, so up to
  // kSingleMoveParameterBytes they are moved by movsd and movsb one at a time,
  // and without parameters nothing is moved.
  if (parameterBytes > kSingleMoveParameterBytes) return emit("8BFC B9 %1 8BEC F3A4", parameterBytes) ? 1 : 0;
  std::string copy = "8BFC B9 %1 8BEC";
  for (uint32_t n = 0; n < parameterBytes / 4; ++n) copy += " A5";
  for (uint32_t n = 0; n < parameterBytes % 4; ++n) copy += " A4";
  return emit(copy, 0) ? 1 : 0;
}

// Releases the frame, restores the registers and returns; the code map then
// holds the function's code size.
int CMachineCode::endFunction(const Quadruple& q) {
  const mfc_rep::String& name = q.operand[2].text;
  uint32_t frameBytes = 0, parameterBytes = 0;
  if (m_SymbolMap.getFunctionFrame(name, &frameBytes, &parameterBytes)) {
    if (!emit("81C4 %1", frameBytes)) return 0;
    if (!emit("5F5E5B5D")) return 0;
    // The return address is stored in the trace word, which then points into
    // the caller.
    if (positionTraceWord &&
        !emit("5951890D %1", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&positionTraceWord))))
      return 0;
    if (q.operand[2].symbol.strCallingConvention.equalsText("stdcall") && parameterBytes != 0) {
      mfc_rep::String ret;
      ret.format("C2%02X%02X", parameterBytes & 0xFF, (parameterBytes >> 8) & 0xFF);
      if (!emit(ret)) return 0;
    } else if (!emit("C3")) {
      return 0;
    }
  }
  m_SymbolMap.codeMap()[name] += static_cast<int32_t>(m_dwCodeLength);
  return 1;
}

// DOUBLE or FLOAT to an integer type, truncated toward zero by the helper:
// load, call (the load is 6 bytes and the call 5), store EAX, AX or AL.
int CMachineCode::truncatingConversion(const Quadruple& q) {
  const mfc_rep::String& to = q.operand[2].type();
  std::string text = q.operand[0].type().equalsText("DOUBLE") ? "(FLD_X)%1 E8%2 " : "(DFLD_X)%1 E8%2 ";
  text += to.equalsText("CHAR") ? "(MOV_X_AL)%3" : to.equalsText("SHORT") ? "(MOV_X_AX)%3" : "(MOV_X_EAX)%3";
  const uint32_t values[3] = {q.values[0], m_dwFloatToIntOffset - m_dwCodeLength - 11, q.values[2]};
  const int flags[3] = {q.flags[0], 0, q.flags[2]};
  return emit(text, values, flags) ? 1 : 0;
}

int CMachineCode::pushArgument(const Quadruple& q) {
  const Operand& argument = q.operand[2];
  CallState& call = m_CallState;
  if (argument.text.equalsText("@z4")) {
    if (!emit("33 C0 50")) return 0;
    call.bytesPushed += 4;
    return 1;
  }
  if (argument.text.equalsText("@z8")) {
    if (!emit("33 C0 50 50")) return 0;
    call.bytesPushed += 8;
    return 1;
  }
  const mfc_rep::String& type = argument.type();
  const int code = signatureCode(type);
  if (!code) return ReportCodeError(unpassableTypeText(type));
  uint32_t values[3] = {0, 0, argument.value};
  const int flags[3] = {0, 0, argument.flag};
  if (m_pRewrite && m_pRewrite->kind == Rewrite::kPushST0) {
    // The peephole pass left the value in ST(0) (only integer pushes came
    // since): stored once with its width, as its store into the temporary
    // would have rounded it.
    const bool wide = type.equalsText("DOUBLE");
    if (!emit(wide ? "83EC08 DD1C24" : "83EC04 D91C24")) return 0;
    call.bytesPushed += wide ? 8 : 4;
  } else if (type.equalsText("DOUBLE")) {
    // One 8-byte move through XMM0 (movq, sub esp 8, movq): the callee's
    // 8-byte load of the argument is then served from that store, where two
    // 4-byte pushes would hold it up. The bits are moved, never converted.
    if (!emit("(MOVQ_XMM0_X)%3 83EC08 660FD60424", values, flags)) return 0;
    call.bytesPushed += 8;
  } else {
    // The peephole pass may have left the value in EAX.
    const bool inEax = m_pRewrite && m_pRewrite->kind == Rewrite::kPushEax;
    const char* text = inEax                      ? "50"
                       : type.equalsText("CHAR")  ? "33C0 (MOV_AL_X)%3 50"
                       : type.equalsText("SHORT") ? "33C0 (MOV_AX_X)%3 50"
                                                  : "(MOV_EAX_X)%3 50";
    if (!emit(text, values, flags)) return 0;
    call.bytesPushed += 4;
  }
  call.argumentCount += 1;
  call.ArgumentSignature = call.ArgumentSignature * 8 + code;
  return 1;
}

// CALL goes through the callee's slot; LOCALCALL is a relative call patched to
// the label of the callee's "BeginFunction". A variadic callee is announced
// to "paraNumber" first when the script has that symbol.
int CMachineCode::callFunction(const Quadruple& q, bool local) {
  const Operand& callee = q.operand[0];
  if (!local && !callee.known) return ReportCodeError("Error: Undefined " + callee.text + "!\n");
  const CMachineSymbol& symbol = callee.symbol;
  if (symbol.bVariadic) {
    if (const CMachineSymbol* hook = m_SymbolMap.findSymbol("paraNumber")) {
      if (!emit("B8 %1 50", static_cast<uint32_t>(m_CallState.argumentCount))) return 0;
      if (!emit("B8 %1 50", m_CallState.ArgumentSignature)) return 0;
      if (!emit("(MOV_EAX_X)%1 FFD0", hook->dwOffset, 1)) return 0;
      if (hook->strCallingConvention.equalsText("cdecl") && !emit("83C4 08")) return 0;
    }
  }
  if (local) {
    const uint32_t values[3] = {0, 0, static_cast<uint32_t>(q.operand[2].number)};
    const int flags[3] = {0, 0, 0};
    if (!emit("E8#3", values, flags)) return 0;
  } else if (!emit("(MOV_EAX_X)%1 FFD0", callee.value, callee.flag)) {
    return 0;
  }
  // A FLOAT or DOUBLE result stays in ST(0) for the next quadruple
  // (takeResultFromST0); the debugger's break site before that quadruple
  // finds it already in EAX or EDX:EAX.
  const int32_t resultSize = resultSizeInST0(symbol);
  if (resultSize != 0 && debugFlag && !emit(resultSize == 4 ? kST0ToEax : kST0ToEdxEax)) return 0;
  if (symbol.strCallingConvention.equalsText("cdecl") &&
      !emit("81C4%1", static_cast<uint32_t>(m_CallState.bytesPushed)))
    return 0;
  m_CallState = CallState();
  if (!debugFlag) m_CallState.resultInST0 = resultSize;
  return 1;
}

int32_t CMachineCode::resultSizeInST0(const CMachineSymbol& callee) {
  return callee.bReturnsFloat ? 4 : callee.bReturnsDouble ? 8 : 0;
}

bool CMachineCode::takesResultFromST0(const Quadruple& call, const Quadruple& q) {
  if (debugFlag || !(call.op.equalsText("CALL") || call.op.equalsText("LOCALCALL")) || !q.op.equalsText("GETRETV"))
    return false;
  const int32_t size = resultSizeInST0(call.operand[0].symbol);
  return size != 0 && q.operand[2].type().equalsText(size == 4 ? "FLOAT" : "DOUBLE");
}

// The quadruple after a call whose FLOAT or DOUBLE result waits in ST(0): a
// GETRETV of that type stores it into its temporary with one fstp (the same
// rounding as the fstp through the stack into EAX or EDX:EAX), or does what
// the peephole pass planned for it (the store left out, or made without a
// pop, when the next quadruple takes the value from ST(0)). Any other
// quadruple gets the result in EAX or EDX:EAX first and its code position
// moves behind that code, so a jump to it does not pop the empty x87 stack.
// Returns 1 or 0 (GenerateFunctionCode's result) when the GETRETV is done,
// -1 when the quadruple still has to be generated.
int CMachineCode::takeResultFromST0(const Quadruple& q) {
  const int32_t size = m_CallState.resultInST0;
  if (q.op.equalsText("GETRETV") && q.operand[2].type().equalsText(size == 4 ? "FLOAT" : "DOUBLE")) {
    m_CallState.resultInST0 = 0;
    if (m_pRewrite && m_pRewrite->kind == Rewrite::kText)
      return emit(m_pRewrite->text, m_pRewrite->values, m_pRewrite->flags) ? 1 : 0;
    return emitOperands(size == 4 ? "(DFSTP_X)%3" : "(FSTP_X)%3", q) ? 1 : 0;
  }
  if (!popResultFromST0()) return 0;
  m_DebugInfo.ICodeToMac[m_nICodePos] = m_dwCodeLength;
  return -1;
}

bool CMachineCode::popResultFromST0() {
  const int32_t size = m_CallState.resultInST0;
  m_CallState.resultInST0 = 0;
  return size == 0 || emit(size == 4 ? kST0ToEax : kST0ToEdxEax);
}

// An ARRAY operand that is a parameter of its function holds a pointer.
bool CMachineCode::isArrayParameter(const Operand& operand) const {
  const CMachineSymbol& s = operand.symbol;
  if (!s.strType.equalsText("ARRAY") || s.bInDataBlock || s.strOwner.isEmpty()) return false;
  uint32_t frameBytes = 0, parameterBytes = 0;
  return m_SymbolMap.getFunctionFrame(s.strOwner, &frameBytes, &parameterBytes) && s.dwOffset < parameterBytes;
}

// Pushes the text address of operand `number` (1 or 2): the address of an
// array object, the value of a pointer or of an array parameter.
int CMachineCode::pushStringOperand(const Operand& operand, int number) {
  const bool address = operand.type().equalsText("ARRAY") && !isArrayParameter(operand);
  std::string text = address ? "(MOV_EAX_I)%" : "(MOV_EAX_X)%";
  text += static_cast<char>('0' + number);
  text += " 50";
  uint32_t values[3] = {0, 0, 0};
  int flags[3] = {0, 0, 0};
  values[number - 1] = operand.value;
  flags[number - 1] = operand.flag;
  return emit(text, values, flags) ? 1 : 0;
}

// EQ and NE between texts: compareStrings(operand 1, operand 2), 1 for equal.
int CMachineCode::compareStrings(const Quadruple& q) {
  const CMachineSymbol* compare = m_SymbolMap.findSymbol("compareStrings");
  if (!compare) return ReportCodeError("Can't compare " + q.key);
  if (!pushStringOperand(q.operand[1], 2) || !pushStringOperand(q.operand[0], 1)) return 0;
  if (!emit("(MOV_EAX_X)%1 FFD0", compare->dwOffset, 1)) return 0;
  if (compare->strCallingConvention.equalsText("cdecl") && !emit("83C4 08")) return 0;
  if (q.op.equalsText("NE") && !emit("83F0 01")) return 0;
  if (!emit("(MOV_X_EAX)%3", q.values, q.flags)) return 0;
  m_CallState.bytesPushed = 0;
  m_CallState.argumentCount = 0;
  return 1;
}

}  // namespace compiler
