// Code generation from hand-written quadruples, compared as bytes: the
// run-time helpers, prologue and epilogue, frames and the stack probe,
// pushes, calls, the variadic announcement, string comparisons, truncating
// conversions, debug break sites and marks, the position trace word, and the
// messages of quadruples that cannot be generated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/program_database.h"
#include "disassembly.h"
#include "generated_script.h"
#include "recording_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "55 53 0A" -> bytes; "<w:N>" inserts the little-endian 32-bit word N.
Bytes hex(const std::string& text) {
  // Blanks may stand between items but aren't needed: digits are taken two at a time, so "E8
  // 00000000" gives five bytes and "B8<w:2>" gives B8 02 00 00 00. The text must hold complete
  // pairs and closed marks.
  Bytes out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '<') {
      const size_t end = text.find('>', i);
      // The number starts behind the three characters "<w:" and ends before ">"; base 0 lets it be
      // written in decimal or with 0x.
      const uint32_t w = static_cast<uint32_t>(std::stoul(text.substr(i + 3, end - i - 3), nullptr, 0));
      // Lowest byte first, as x86 stores immediates and displacements: 4096 becomes 00 10 00 00.
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
      i = end + 1;
    } else {
      out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

// Writes a word in the notation that hex() reads, so that expected code can be put together from
// byte text and computed numbers.
std::string w(uint32_t value) { return "<w:" + std::to_string(value) + ">"; }

// Reads a 32-bit field out of generated code as a signed number, because the displacements of
// calls and jumps run backwards as well as forwards. The field may lie at an odd offset, hence the
// copy; four bytes must be there from the offset on.
int32_t wordAt(const Bytes& bytes, size_t offset) {
  int32_t v;
  memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The stack probe takes bytes 0 to 46 and the truncating conversion bytes 47 to 85, so the first
// byte behind them is 86. Displacements to the helpers are worked out from this layout.
constexpr uint32_t kFirstCode = 86;  // after the two run-time helpers

// The tests generate code from a symbol table and a list of quadruples and compare the bytes of
// single quadruples. Position 0 is the start of the code, quadruples count from 1, and the code of
// quadruple n runs from codeAt(n) up to codeAt(n + 1).
class CodeGenerationTest : public ::testing::Test {
 protected:
  // These settings are global to the compiler and outlive a test. A debug flag left set, for
  // instance, would put six more bytes before every quadruple of the next test, and a file left
  // registered would still be there for its messages.
  void TearDown() override {
    compiler::debugFlag = 0;
    compiler::positionTraceWord = 0;
    compiler::abortFlag = 0;
    compiler::programDatabase().fileManager.clear();
  }

  // A function "f" with the given convention, parameter and local lines.
  static std::vector<std::string> functionF(const std::string& convention, const std::vector<std::string>& params,
                                            const std::vector<std::string>& locals,
                                            const std::vector<std::string>& globals = {}) {
    // A function's block is its name, its parameters, the "##Dynamic" line and then its locals.
    // That line is what tells parameters, which the prologue copies, from locals.
    std::vector<std::string> block = {"#f"};
    block.insert(block.end(), params.begin(), params.end());
    block.push_back("##Dynamic");
    block.insert(block.end(), locals.begin(), locals.end());
    // The prototype returns LONG and lists no parameter types. Tests that need another result
    // type, a variadic function or several functions build the table themselves.
    return symbolTable({"f;POINTER;0;Function," + convention + ",LONG"}, globals, {}, {block});
  }

  // Collects the messages of the compiler. A test that expects several separate errors has to
  // clear the list in between.
  RecordingHost host;
};

// An empty program still gets both helpers, which makes their bytes and offsets visible without
// any function around them.
TEST_F(CodeGenerationTest, RunTimeHelpersOpenTheCode) {
  GeneratedScript s;
  ASSERT_TRUE(s.generate(symbolTable({}, {}, {}, {}), {}));
  EXPECT_EQ(s.machine.m_dwStackProbeOffset, 0u);
  EXPECT_EQ(s.machine.m_dwFloatToIntOffset, 47u);
  EXPECT_EQ(s.codeAt(0), kFirstCode);
  EXPECT_EQ(s.machine.m_dwCodeLength, kFirstCode);
  ASSERT_TRUE(disassembly::available()) << "objdump (binutils) is required; tools/install-deps.sh installs it";
  // Each helper is disassembled as a chunk of its own, cut at offset 47. In the probe, [esp+0x8]
  // is the caller's ESP, above the saved ECX and the return address. Once ESP has moved, both are
  // read back through EAX from the old stack, and the return address is pushed again for the ret.
  const std::vector<std::string> listed = disassembly::disassembleChunks({s.bytes(0, 47), s.bytes(47, 86)});
  // Moves ESP down by EAX bytes, touching each page from the top.
  EXPECT_EQ(listed[0],
            "push ecx; cmp eax,0x1000; lea ecx,[esp+0x8]; jb rel:20; sub ecx,0x1000; sub eax,0x1000; "
            "test DWORD PTR [ecx],eax; cmp eax,0x1000; jae rel:-20; sub ecx,eax; mov eax,esp; "
            "test DWORD PTR [ecx],eax; mov esp,ecx; mov ecx,DWORD PTR [eax]; mov eax,DWORD PTR [eax+0x4]; "
            "push eax; ret");
  // Truncates ST(0) to EDX:EAX with rounding control 11 for one fistp.
  EXPECT_EQ(listed[1],
            "push ebp; mov ebp,esp; add esp,0xfffffff4; fstcw WORD PTR [ebp-0x2]; fwait; "
            "mov ax,WORD PTR [ebp-0x2]; or ah,0xc; mov WORD PTR [ebp-0x4],ax; fldcw WORD PTR [ebp-0x4]; "
            "fistp QWORD PTR [ebp-0xc]; fldcw WORD PTR [ebp-0x2]; mov eax,DWORD PTR [ebp-0xc]; "
            "mov edx,DWORD PTR [ebp-0x8]; leave; ret");
}

// The frame is 20 bytes: 8 for the copies of the two parameters and 12 for the three locals.
// Parameters are copied into the frame, so that parameters and locals are both addressed from EBP.
TEST_F(CodeGenerationTest, PrologueAndEpilogueOfACdeclFunction) {
  GeneratedScript s;
  ASSERT_TRUE(s.generate(functionF("cdecl", {"@a_1;LONG", "@b_2;LONG"}, {"@c_3;LONG", "@d_4;LONG", "@e_5;LONG"}),
                         {"BeginFunction;;;f", "EndFunction;;;f"}));
  // Data block: the slot of f (4 bytes), padded so that the code starts on a
  // page of the image; EBX = the pop's address - (data size + 90 + 5).
  const Bytes prologue = hex("55 53 56 57 E8 00000000 58 8B D8 81 EB" + w(4096 - 69 + 90 + 5) +
                             " 8B F4 83 C6 14 81 EC" + w(20) + " 8B FC B9" + w(0) + " 8B EC A5 A5");
  // Releases the frame, then pops EDI, ESI, EBX and EBP in the reverse order of the prologue's
  // pushes. ADD ESP needs the same 20 that the prologue subtracted, or the pops would read the
  // wrong words.
  const Bytes epilogue = hex("81 C4" + w(20) + " 5F 5E 5B 5D C3");
  // In the prologue, 83 C6 14 adds 20 to ESI: four saved registers and the return address lie
  // between ESP and the first parameter. The 90 in the constant is 86 bytes of helpers and four
  // one-byte pushes, the 5 is the call; subtracting them with the data size leaves EBX at the
  // start of the data block.
  EXPECT_EQ(s.bytes(s.codeAt(1), s.codeAt(2)), prologue);
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)), epilogue);
  // The slot holds the function's code offset, the code map its size.
  uint32_t slot;
  memcpy(&slot, s.machine.m_pDataBlock, 4);
  EXPECT_EQ(slot, kFirstCode);
  // The recorded size covers the function from its first push to its ret, here 40 + 11 = 51 bytes.
  EXPECT_EQ(s.machine.m_SymbolMap.codeMap().at("f"), static_cast<int32_t>(prologue.size() + epilogue.size()));
  EXPECT_EQ(s.machine.m_bMainFlag, 0);
}

TEST_F(CodeGenerationTest, ParametersAreCopiedByMovesUpToSixtyFourBytes) {
  // EDI = ESP, then the copy: rep movsb with ECX = the size beyond 64 bytes;
  // up to 64 one movsd a word and ECX = 0 (as rep movsb leaves it), nothing
  // without parameters.
  struct Case {
    std::vector<std::string> parameters;
    std::string copy;
  };
  // Eight doubles are exactly 64 bytes, the last size copied by single moves (16 of them); the
  // ninth makes 72 and switches to the repeated byte move.
  const std::vector<std::string> eight(8, "@d;DOUBLE");
  std::vector<std::string> nine = eight;
  nine.push_back("@e;DOUBLE");
  const Case cases[] = {
      {{}, " 8B FC B9" + w(0) + " 8B EC"},
      {{"@a_1;LONG", "@d_2;DOUBLE"}, " 8B FC B9" + w(0) + " 8B EC A5 A5 A5"},
      {eight, " 8B FC B9" + w(0) + " 8B EC" +
                  " A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"},
      {nine, " 8B FC B9" + w(72) + " 8B EC F3 A4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.size());
    std::vector<std::string> named;
    // The case lists repeat the same name, so each parameter gets its index put in before the
    // type: "@d;DOUBLE" at index 1 becomes "@d_p1;DOUBLE".
    for (size_t i = 0; i < c.parameters.size(); ++i)
      named.push_back(c.parameters[i].substr(0, c.parameters[i].find(';')) + "_p" + std::to_string(i) +
                      c.parameters[i].substr(c.parameters[i].find(';')));
    GeneratedScript s;
    ASSERT_TRUE(s.generate(functionF("cdecl", named, {"@c_9;LONG"}), {"BeginFunction;;;f"}));
    const Bytes prologue = s.bytes(s.codeAt(1), s.codeAt(2));
    const Bytes copy = hex(c.copy);
    ASSERT_GE(prologue.size(), copy.size());
    // Compared from the end, because the part before the copy contains the frame size, which
    // differs from case to case.
    EXPECT_EQ(Bytes(prologue.end() - static_cast<long>(copy.size()), prologue.end()), copy);
  }
}

TEST_F(CodeGenerationTest, StdcallFunctionRemovesItsParameters) {
  GeneratedScript s;
  ASSERT_TRUE(s.generate(functionF("stdcall", {"@a_1;LONG", "@b_2;LONG"}, {"@c_3;LONG"}),
                         {"BeginFunction;;;f", "EndFunction;;;f"}));
  // Ends in C2 08 00, a ret that drops the 8 bytes of parameters the caller pushed. The 12 added
  // to ESP before it is this function's own frame: 8 bytes of parameter copies and 4 for the
  // local.
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)), hex("81 C4" + w(12) + " 5F 5E 5B 5D C2 08 00"));
  // Without parameters it ends with a plain ret.
  GeneratedScript none;
  ASSERT_TRUE(none.generate(functionF("stdcall", {}, {"@c_3;LONG"}), {"BeginFunction;;;f", "EndFunction;;;f"}));
  EXPECT_EQ(none.bytes(none.codeAt(2), none.codeAt(3)), hex("81 C4" + w(4) + " 5F 5E 5B 5D C3"));
}

// The ret that removes parameters has a 16-bit count, so 65535 is the most a stdcall function can
// drop. A parameter of 65536 bytes has to be refused, since its count would be cut to 0.
TEST_F(CodeGenerationTest, StdcallParametersBeyondTheReturnCountAreRefused) {
  compiler::FileManager& files = compiler::programDatabase().fileManager;
  files.mapICodeToSource(1, files.addFile("", "long __stdcall f(char big[65536])\n{\n"), 1);
  GeneratedScript s;
  EXPECT_FALSE(s.generate(functionF("stdcall", {"@big_1;ARRAY(CHAR);;65536"}, {}), {"BeginFunction;;;f"}));
  EXPECT_EQ(s.failedPosition, 1);
  EXPECT_NE(host.joinedMessages().find("\nSyntax error: stdcall function f has more than 65535 bytes of parameters"),
            std::string::npos);
  // 65532 bytes still fit the 16-bit count.
  GeneratedScript fits;
  ASSERT_TRUE(fits.generate(functionF("stdcall", {"@big_1;ARRAY(CHAR);;65532"}, {}),
                            {"BeginFunction;;;f", "EndFunction;;;f"}));
  const Bytes end = fits.bytes(fits.codeAt(2), fits.codeAt(3));
  // 65532 is 0xFFFC, stored low byte first as FC FF.
  EXPECT_EQ(Bytes(end.end() - 3, end.end()), hex("C2 FC FF"));
}

// Windows commits stack pages one after the other through a guard page, so a frame that could step
// over it must touch each page on the way. The limit is exact: 4096 bytes go through the probe,
// 4092 are still subtracted directly.
TEST_F(CodeGenerationTest, FramesFromOnePageOnAreReservedThroughTheStackProbe) {
  GeneratedScript page;
  ASSERT_TRUE(page.generate(functionF("cdecl", {}, {"@buf_1;ARRAY(CHAR);;4096"}), {"BeginFunction;;;f"}));
  // The size goes to the probe in EAX, so the load has to come right before the call.
  const Bytes p = page.bytes(page.codeAt(1), page.codeAt(2));
  // push x4, call/pop/mov/sub (14), mov esi/add (5), then mov eax, 4096; call probe.
  EXPECT_EQ(Bytes(p.begin() + 23, p.begin() + 28), hex("B8" + w(4096)));
  EXPECT_EQ(p[28], 0xE8);
  // A relative call counts from the byte behind itself. That is 86 + 28 + 5 = 119, so a
  // displacement of -119 leads to offset 0, where the probe starts.
  EXPECT_EQ(static_cast<int64_t>(kFirstCode) + 28 + 5 + wordAt(p, 29), 0) << "the call reaches the probe";
  GeneratedScript below;
  ASSERT_TRUE(below.generate(functionF("cdecl", {}, {"@buf_1;ARRAY(CHAR);;4092"}), {"BeginFunction;;;f"}));
  const Bytes b = below.bytes(below.codeAt(1), below.codeAt(2));
  EXPECT_EQ(Bytes(b.begin() + 23, b.begin() + 29), hex("81 EC" + w(4092)));
}

TEST_F(CodeGenerationTest, VariadicFunctionsAndZeroFrameFunctionsClearTheFrame) {
  // A byte loop of 15 bytes: EAX counts the 12 bytes of the frame down, EBP walks up from ESP
  // storing zeros, and the jump goes back 8 bytes to the store. EBP serves as a scratch pointer
  // here and is set to ESP again later in the prologue.
  const std::string zeroing = "B8" + w(12) + " 8B EC C6 45 00 00 45 48 75 F8";
  GeneratedScript variadic;
  std::vector<std::string> symbols =
      symbolTable({"f;POINTER;0;Function,cdecl,LONG,LONG,..."}, {}, {}, {{"#f", "@a_1;LONG", "##Dynamic", "@b_2;DOUBLE"}});
  ASSERT_TRUE(variadic.generate(symbols, {"BeginFunction;;;f"}));
  Bytes v = variadic.bytes(variadic.codeAt(1), variadic.codeAt(2));
  // The loop sits at byte 29, directly behind the SUB ESP and before the parameter copy. If it ran
  // after the copy it would wipe the parameters.
  EXPECT_EQ(Bytes(v.begin() + 29, v.begin() + 44), hex(zeroing));
  // The field that the zero pragma of a compilation puts on its functions.
  GeneratedScript pragma;
  symbols = symbolTable({"f;POINTER;0;Function,cdecl,LONG;ZERO"}, {}, {}, {{"#f", "@a_1;LONG", "##Dynamic", "@b_2;DOUBLE"}});
  ASSERT_TRUE(pragma.generate(symbols, {"BeginFunction;;;f"}));
  // The ZERO field must give the same prologue, byte for byte, as the variadic function with the
  // same frame.
  EXPECT_EQ(pragma.bytes(pragma.codeAt(1), pragma.codeAt(2)), v);
  GeneratedScript plain;
  ASSERT_TRUE(plain.generate(functionF("cdecl", {"@a_1;LONG"}, {"@b_2;DOUBLE"}), {"BeginFunction;;;f"}));
  // Without either reason the 15 bytes of the loop are missing.
  EXPECT_EQ(plain.bytes(plain.codeAt(1), plain.codeAt(2)).size(), v.size() - 15);
}

// The two functions are quadruples 1 to 2 and 3 to 4, so main starts at codeAt(3) and the code
// ends at codeAt(5). The entry offset has to be that of main although g is generated first.
TEST_F(CodeGenerationTest, MainIsTheEntryAndEveryFunctionSlotGetsItsOffset) {
  GeneratedScript s;
  std::vector<std::string> symbols = symbolTable({"g;POINTER;0;Function,cdecl,VOID", "main;POINTER;0;Function,cdecl,VOID"},
                                                 {}, {}, {{"#g", "##Dynamic"}, {"#main", "##Dynamic"}});
  ASSERT_TRUE(s.generate(symbols, {"BeginFunction;;;g", "EndFunction;;;g", "BeginFunction;;;main", "EndFunction;;;main"}));
  EXPECT_EQ(s.machine.m_bMainFlag, 1);
  EXPECT_EQ(s.machine.m_dwEntryOffset, s.codeAt(3));
  const auto& slots = s.machine.m_SymbolMap.functionSlotMap();
  uint32_t g, main;
  // Slots are looked up by name and read from the data block; calls load the callee's address from
  // such a slot.
  memcpy(&g, s.machine.m_pDataBlock + slots.at("g"), 4);
  memcpy(&main, s.machine.m_pDataBlock + slots.at("main"), 4);
  EXPECT_EQ(g, s.codeAt(1));
  EXPECT_EQ(main, s.codeAt(3));
  EXPECT_EQ(s.machine.m_SymbolMap.codeMap().at("main"), static_cast<int32_t>(s.codeAt(5) - s.codeAt(3)));
  // Left at the BeginFunction of the last function generated, quadruple 3.
  EXPECT_EQ(compiler::currentFunctionPosition, 3);
}

// Arguments are pushed from last to first, so the LONG that h takes last is the first push.
TEST_F(CodeGenerationTest, PushesBuildTheSignatureAndTheCallRemovesThem) {
  const std::vector<std::string> symbols =
      functionF("cdecl", {}, {"@l_1;LONG", "@d_2;DOUBLE", "@c_3;CHAR"}, {"h;POINTER;0;Function,cdecl,DOUBLE,CHAR,DOUBLE,LONG"});
  const std::vector<std::string> pushes = {"PUSH;;;@l_1", "PUSH;;;@d_2", "PUSH;;;@c_3"};
  // Each push multiplies the signature by 8 and adds the code of its type, 4 for LONG, 6 for
  // DOUBLE and 1 for CHAR: 4, then 4 x 8 + 6 = 38, then 38 x 8 + 1 = 305.
  const int32_t signatures[] = {4, 38, 305};
  // A CHAR takes a whole stack word, so the count goes from 12 to 16.
  const int32_t bytes[] = {4, 12, 16};
  // These programs stop before the call, because the call sets the state back to zero and the
  // running values could no longer be seen.
  for (size_t n = 1; n <= 3; ++n) {
    GeneratedScript s;
    std::vector<std::string> code = {"BeginFunction;;;f"};
    code.insert(code.end(), pushes.begin(), pushes.begin() + static_cast<long>(n));
    ASSERT_TRUE(s.generate(symbols, code));
    EXPECT_EQ(s.machine.m_CallState.ArgumentSignature, signatures[n - 1]);
    EXPECT_EQ(s.machine.m_CallState.bytesPushed, bytes[n - 1]);
    EXPECT_EQ(s.machine.m_CallState.argumentCount, static_cast<int32_t>(n));
  }
  GeneratedScript s;
  ASSERT_TRUE(s.generate(symbols, {"BeginFunction;;;f", "PUSH;;;@l_1", "PUSH;;;@d_2", "PUSH;;;@c_3", "CALL;h;;"}));
  // Frame offsets: l 0, d 4, c 12; slot of h at 4 in the data block.
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)), hex("8B 85" + w(0) + " 50"));
  // A DOUBLE moves as one qword: movq xmm0, [d]; sub esp, 8; movq [esp], xmm0.
  EXPECT_EQ(s.bytes(s.codeAt(3), s.codeAt(4)), hex("F3 0F 7E 85" + w(4) + " 83 EC 08 66 0F D6 04 24"));
  // EAX is cleared before AL is loaded, so the upper three bytes of the pushed word are zero.
  EXPECT_EQ(s.bytes(s.codeAt(4), s.codeAt(5)), hex("33 C0 33 C0 8A 85" + w(12) + " 50"));
  // The DOUBLE result waits in ST(0) behind the clean-up; the end of the
  // code moves it to EDX:EAX.
  EXPECT_EQ(s.bytes(s.codeAt(5), s.codeAt(6)), hex("8B 83" + w(4) + " FF D0 81 C4" + w(16) + " 52 50 DD 1C 24 58 5A"));
  // A finished call must leave nothing behind, or its arguments would be counted into the next
  // call's clean-up and signature.
  EXPECT_EQ(s.machine.m_CallState.bytesPushed, 0);
  EXPECT_EQ(s.machine.m_CallState.ArgumentSignature, 0);
  EXPECT_EQ(s.machine.m_CallState.resultInST0, 0);
}

TEST_F(CodeGenerationTest, FloatingResultsGoFromST0StraightIntoTheirTemporaries) {
  const std::vector<std::string> symbols =
      functionF("cdecl", {}, {"@d_1;DOUBLE", "@f_2;FLOAT", "@l_3;LONG"},
                {"h;POINTER;0;Function,cdecl,DOUBLE,LONG", "k;POINTER;0;Function,stdcall,FLOAT"});
  // Slots: f 0, h 4, k 8. Frame offsets: d 0, f 8, l 12. The third call is a
  // statement: its result is dropped before the push that follows.
  const std::vector<std::string> code = {"BeginFunction;;;f", "PUSH;;;@l_3", "CALL;h;;", "GETRETV;;;@d_1",
                                         "CALL;k;;",          "GETRETV;;;@f_2", "CALL;h;;", "PUSH;;;@l_3"};
  // A floating result stays in ST(0) until the next quadruple shows where it goes. When GETRETV
  // follows, it is stored from there directly, without the way through EDX:EAX.
  GeneratedScript s;
  ASSERT_TRUE(s.generate(symbols, code));
  // One LONG was pushed, so the clean-up is 4. The third call has no arguments and still gets its
  // clean-up instruction, with 0.
  EXPECT_EQ(s.bytes(s.codeAt(3), s.codeAt(4)), hex("8B 83" + w(4) + " FF D0 81 C4" + w(4)));
  EXPECT_EQ(s.bytes(s.codeAt(4), s.codeAt(5)), hex("DD 9D" + w(0)));  // fstp qword [ebp+0]
  EXPECT_EQ(s.bytes(s.codeAt(5), s.codeAt(6)), hex("8B 83" + w(8) + " FF D0"));
  EXPECT_EQ(s.bytes(s.codeAt(6), s.codeAt(7)), hex("D9 9D" + w(8)));  // fstp dword [ebp+8]
  // The pop to EDX:EAX belongs to the call: a jump to the push lands behind it.
  EXPECT_EQ(s.bytes(s.codeAt(7), s.codeAt(8)), hex("8B 83" + w(4) + " FF D0 81 C4" + w(0) + " 52 50 DD 1C 24 58 5A"));
  EXPECT_EQ(s.bytes(s.codeAt(8), s.codeAt(9)), hex("8B 85" + w(12) + " 50"));

  // Under the debugger every quadruple starts with its break site, so the
  // result leaves ST(0) right after the call, and GETRETV takes EDX:EAX or EAX.
  compiler::debugFlag = 1;
  GeneratedScript debug;
  ASSERT_TRUE(debug.generate(symbols, code));
  // Six one-byte NOPs, the break site at the start of each quadruple.
  const std::string site = "90 90 90 90 90 90 ";
  // The result is moved to EDX:EAX before the clean-up here, whereas without the debugger the move
  // comes behind it.
  EXPECT_EQ(debug.bytes(debug.codeAt(3), debug.codeAt(4)),
            hex(site + "8B 83" + w(4) + " FF D0 52 50 DD 1C 24 58 5A 81 C4" + w(4)));
  // Joins EAX and EDX in an XMM register and stores the DOUBLE as one qword.
  EXPECT_EQ(debug.bytes(debug.codeAt(4), debug.codeAt(5)), hex(site + "66 0F 6E C0 66 0F 6E CA 66 0F 62 C1 66 0F D6 85" + w(0)));
  EXPECT_EQ(debug.bytes(debug.codeAt(5), debug.codeAt(6)), hex(site + "8B 83" + w(8) + " FF D0 50 D9 1C 24 58"));
  // The FLOAT is in EAX as a bit pattern, so a plain word store is enough.
  EXPECT_EQ(debug.bytes(debug.codeAt(6), debug.codeAt(7)), hex(site + "89 85" + w(8)));
}

TEST_F(CodeGenerationTest, ZeroOperandsPushWordsWithoutCountingArguments) {
  GeneratedScript s;
  // h takes a LONG and then a DOUBLE, so the eight-byte zero is pushed first, as two words, and
  // the four-byte one after it as one word.
  ASSERT_TRUE(s.generate(functionF("cdecl", {}, {}, {"h;POINTER;0;Function,stdcall,FLOAT,LONG,DOUBLE"}),
                         {"BeginFunction;;;f", "PUSH;;;@z8", "PUSH;;;@z4", "CALL;h;;"}));
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)), hex("33 C0 50 50"));
  EXPECT_EQ(s.bytes(s.codeAt(3), s.codeAt(4)), hex("33 C0 50"));
  // A stdcall callee returning FLOAT: ST(0) to EAX, no clean-up.
  EXPECT_EQ(s.bytes(s.codeAt(4), s.codeAt(5)), hex("8B 83" + w(4) + " FF D0 50 D9 1C 24 58"));
}

TEST_F(CodeGenerationTest, VariadicCallsAreAnnouncedToParaNumber) {
  const std::vector<std::string> globals = {"paraNumber;POINTER;0;Function,cdecl,LONG,LONG,LONG",
                                            "printf;POINTER;0;Function,cdecl,LONG,POINTER(CHAR),..."};
  GeneratedScript s;
  // The announcement is made when printf's arguments are already on the stack. It pushes the count
  // and then the signature, so the signature is paraNumber's first argument, and removes these 8
  // bytes again to leave printf's arguments on top. The last clean-up of 12 is for the DOUBLE and
  // the LONG.
  ASSERT_TRUE(s.generate(functionF("cdecl", {}, {"@l_1;LONG", "@d_2;DOUBLE"}, globals),
                         {"BeginFunction;;;f", "PUSH;;;@d_2", "PUSH;;;@l_1", "CALL;printf;;"}));
  // Slots: f 0, paraNumber 4, printf 8. Count 2, signature 6 x 8 + 4.
  EXPECT_EQ(s.bytes(s.codeAt(4), s.codeAt(5)),
            hex("B8" + w(2) + " 50 B8" + w(52) + " 50 8B 83" + w(4) + " FF D0 83 C4 08 8B 83" + w(8) + " FF D0 81 C4" +
                w(12)));
  // Without a paraNumber symbol the call is plain.
  GeneratedScript plain;
  // Now printf is the second function in the data block, so its slot is 4 instead of 8.
  ASSERT_TRUE(plain.generate(functionF("cdecl", {}, {"@l_1;LONG"}, {globals[1]}),
                             {"BeginFunction;;;f", "PUSH;;;@l_1", "CALL;printf;;"}));
  EXPECT_EQ(plain.bytes(plain.codeAt(3), plain.codeAt(4)), hex("8B 83" + w(4) + " FF D0 81 C4" + w(4)));
}

TEST_F(CodeGenerationTest, LocalCallsAreRelativeCallsToTheCalleesCode) {
  std::vector<std::string> symbols = symbolTable({"f;POINTER;0;Function,cdecl,DOUBLE", "g;POINTER;0;Function,stdcall,DOUBLE,LONG"},
                                                 {}, {}, {{"#g", "@a_1;LONG", "##Dynamic"}, {"#f", "##Dynamic", "@x_2;LONG"}});
  GeneratedScript s;
  // The last field of LOCALCALL is the position of the callee's BeginFunction, here quadruple 1.
  ASSERT_TRUE(s.generate(symbols, {"BeginFunction;;;g", "EndFunction;;;g", "BeginFunction;;;f", "PUSH;;;@x_2",
                                   "LOCALCALL;g;;00001", "EndFunction;;;f"}));
  const Bytes call = s.bytes(s.codeAt(5), s.codeAt(6));
  // Five bytes for the relative call and seven for moving the DOUBLE result out of ST(0).
  ASSERT_EQ(call.size(), 5u + 7u);
  EXPECT_EQ(call[0], 0xE8);
  // The displacement counts from the end of the five-byte call and must lead to the first byte of
  // g. No slot of the data block is read for it.
  EXPECT_EQ(static_cast<int64_t>(s.codeAt(5)) + 5 + wordAt(call, 1), static_cast<int64_t>(s.codeAt(1)));
  // stdcall: no clean-up; DOUBLE result moved to EDX:EAX.
  EXPECT_EQ(Bytes(call.begin() + 5, call.end()), hex("52 50 DD 1C 24 58 5A"));
  EXPECT_TRUE(s.machine.m_JumpFields.empty());
}

TEST_F(CodeGenerationTest, FloatToIntegerConversionsCallTheTruncatingHelper) {
  GeneratedScript s;
  // Frame offsets: d 0, l 8, f 12, c 16.
  ASSERT_TRUE(s.generate(functionF("cdecl", {}, {"@d_1;DOUBLE", "@l_2;LONG", "@f_3;FLOAT", "@c_4;CHAR"}),
                         {"BeginFunction;;;f", "CONV;@d_1;;@l_2", "CONV;@f_3;;@c_4"}));
  for (int position : {2, 3}) {
    const Bytes b = s.bytes(s.codeAt(position), s.codeAt(position + 1));
    ASSERT_EQ(b[6], 0xE8);
    // The load takes 6 bytes and the call 5, so the displacement counts from byte 11 of the
    // quadruple and must lead to offset 47, the truncating helper.
    EXPECT_EQ(static_cast<int64_t>(s.codeAt(position)) + 11 + wordAt(b, 7), 47) << "position " << position;
  }
  // fld qword, call, store EAX; fld dword, call, store AL.
  const Bytes toLong = s.bytes(s.codeAt(2), s.codeAt(3));
  EXPECT_EQ(Bytes(toLong.begin(), toLong.begin() + 6), hex("DD 85" + w(0)));
  EXPECT_EQ(Bytes(toLong.begin() + 11, toLong.end()), hex("89 85" + w(8)));
  const Bytes toChar = s.bytes(s.codeAt(3), s.codeAt(4));
  EXPECT_EQ(Bytes(toChar.begin(), toChar.begin() + 6), hex("D9 85" + w(12)));
  EXPECT_EQ(Bytes(toChar.begin() + 11, toChar.end()), hex("88 85" + w(16)));
}

TEST_F(CodeGenerationTest, TruncatingConversionsToNarrowTypesAreTheirTableTexts) {
  // The table's texts for these pairs name the helper's displacement as %2.
  for (const char* from : {"DOUBLE", "FLOAT"}) {
    for (const char* to : {"CHAR", "SHORT", "POINTER(CHAR)"}) {
      GeneratedScript s;
      ASSERT_TRUE(s.generate(functionF("cdecl", {}, {std::string("@x_1;") + from, std::string("@y_2;") + to}),
                             {"BeginFunction;;;f", "CONV;@x_1;;@y_2"}));
      // Keys name a pointer without its target type: "POINTER(CHAR)" is cut to "POINTER". Names
      // without a bracket stay whole.
      const std::string key = std::string("CONV:") + from + "::" + std::string(to).substr(0, std::string(to).find('('));
      compiler::CMachineCode table;
      table.EmitRuntimeHelpers();
      // The second generator has to emit at the same offset as the first, since the helper's
      // displacement depends on the place of the call.
      table.m_dwCodeLength = s.codeAt(2);
      // Source offset, displacement and target offset. The prologue is 38 bytes here, so the
      // quadruple starts at 86 + 38 = 124 and the displacement is 47 - 124 - 11 = -88, kept in an
      // unsigned word. The target lies behind the source: at 8 after a DOUBLE, at 4 after a FLOAT.
      const uint32_t values[3] = {0, 47 - s.codeAt(2) - 11, std::string(from) == "DOUBLE" ? 8u : 4u};
      const int flags[3] = {0, 0, 0};
      ASSERT_EQ(table.EmitTemplate(table.m_CodeTemplates.at(key), values, flags), 1) << key;
      EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)), Bytes(table.m_pCode + s.codeAt(2), table.m_pCode + table.m_dwCodeLength))
          << key;
    }
  }
}

TEST_F(CodeGenerationTest, PointerOperationsLoadTheElementSizeFirst) {
  // The members are packed for the copy: 4 + 8 + 1 = 13 bytes.
  const std::vector<std::string> structs = {"STRUCT@1:a;LONG|b;DOUBLE|c;CHAR"};
  std::vector<std::string> symbols = symbolTable({"f;POINTER;0;Function,cdecl,VOID"}, {}, {},
                                                 {{"#f", "@p_1;POINTER(STRUCT@1)", "@q_2;POINTER(DOUBLE)", "##Dynamic",
                                                   "@s_3;STRUCT@1", "@n_4;LONG", "@r_5;POINTER(DOUBLE)"}},
                                                 structs);
  GeneratedScript s;
  ASSERT_TRUE(s.generate(symbols, {"BeginFunction;;;f", "GETPVALUE;@p_1;;@s_3", "P_ADD;@q_2;@n_4;@r_5",
                                   "GETADDR;@s_3;;@r_5"}));
  // The struct (13 bytes, at frame offset 8) is copied with rep movsb.
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)),
            hex("B9" + w(13) + " 8B B5" + w(0) + " 8B FD 81 C7" + w(8) + " F3 A4"));
  // Pointer addition scales by the size of what q points to, 8 for DOUBLE, and not by the size of
  // the pointer itself.
  EXPECT_EQ(s.bytes(s.codeAt(3), s.codeAt(3) + 5), hex("B9" + w(8)));
  // The address is EBP plus the offset of s. The result r is expected at 28, although 8 + 13 + 4
  // is 25: the frame keeps variables aligned where the struct's members are packed.
  EXPECT_EQ(s.bytes(s.codeAt(4), s.codeAt(5)), hex("8B C5 05" + w(8) + " 89 85" + w(28)));
}

TEST_F(CodeGenerationTest, StringComparisonsPassAddressesOfArraysAndValuesOfPointers) {
  const std::vector<std::string> globals = {"@const_10;ARRAY(CHAR);\"abc\";4", "compareStrings;POINTER;0;Function,cdecl,LONG",
                                            "gp;POINTER(CHAR);0"};
  // Data: @const_10 0, compareStrings 4, f 8, gp 12 (name order of the map
  // does not matter: offsets follow the lines).
  GeneratedScript s;
  ASSERT_TRUE(s.generate(functionF("cdecl", {"@p_1;POINTER(CHAR)"}, {"@buf_2;ARRAY(CHAR);;8", "@r_3;LONG"}, globals),
                         {"BeginFunction;;;f", "EQ;@p_1;@const_10;@r_3", "NE;gp;@buf_2;@r_3"}));
  // The offsets are looked up by name, so the expected bytes don't depend on the order in which
  // the data is laid out.
  const uint32_t slot = s.machine.m_SymbolMap.findSymbol("compareStrings")->dwOffset;
  const uint32_t text = s.machine.m_SymbolMap.findSymbol("@const_10")->dwOffset;
  const uint32_t gp = s.machine.m_SymbolMap.findSymbol("gp")->dwOffset;
  // Operand 2 first: the literal's address; then the parameter's value.
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)),
            hex("8B C3 05" + w(text) + " 50 8B 85" + w(0) + " 50 8B 83" + w(slot) + " FF D0 83 C4 08 89 85" + w(12)));
  // The local array's address; the global pointer's value; NE flips the result.
  EXPECT_EQ(s.bytes(s.codeAt(3), s.codeAt(4)),
            hex("8B C5 05" + w(4) + " 50 8B 83" + w(gp) + " 50 8B 83" + w(slot) + " FF D0 83 C4 08 83 F0 01 89 85" +
                w(12)));
}

// One quadruple that has no code, with the symbols it needs. The message is the part between
// "Syntax error: " and the quoted source line; the name serves to tell the cases apart when one
// fails.
struct RefusedCase {
  const char* name;
  std::vector<std::string> locals;
  std::vector<std::string> globals;
  const char* quadruple;
  const char* message;
};

TEST_F(CodeGenerationTest, QuadruplesWithoutCodeAreReportedAtTheirSourceLine) {
  const RefusedCase cases[] = {
      {"double condition", {"@x_1;DOUBLE"}, {}, "TRUEGOTO;@x_1;;00001", "Can't go to TRUEGOTO:DOUBLE::."},
      {"exit statement", {}, {}, "EXIT;;;", "Wrong type EXIT:::"},
      {"unknown callee", {}, {}, "CALL;nosuch;;", "Error: Undefined nosuch!\n"},
      {"array argument", {"@a_1;ARRAY(LONG);;4"}, {}, "PUSH;;;@a_1", "can't pass ARRAY to functions"},
      {"struct argument", {"@s_1;STRUCT@1"}, {}, "PUSH;;;@s_1", "can't pass a struct to functions: pass a pointer to it"},
      {"struct assignment", {"@s_1;STRUCT@1", "@t_2;STRUCT@1"}, {}, "EQU;@s_1;;@t_2",
       "struct assignment: copy a struct with memcpy or member by member"},
      {"string compare without compareStrings",
       {"@p_1;POINTER(CHAR)", "@r_2;LONG"},
       {"@const_3;ARRAY(CHAR);\"x\";2"},
       "EQ;@p_1;@const_3;@r_2",
       "Can't compare EQ:POINTER:ARRAY:LONG"},
      {"arithmetic on CHAR", {"@c_1;CHAR"}, {}, "ADD;@c_1;@c_1;@c_1", "Wrong type ADD:CHAR:CHAR:CHAR"},
  };
  for (const RefusedCase& c : cases) {
    // The host lives for the whole test, so messages of the case before would otherwise be counted
    // into this one.
    host.messages.clear();
    compiler::FileManager& files = compiler::programDatabase().fileManager;
    files.clear();
    const int file = files.addFile("", "void f()\n{\n  bad();\n}\n");
    files.mapICodeToSource(2, file, 3);
    std::vector<std::string> symbols = functionF("cdecl", {}, c.locals, c.globals);
    // Put in for every case, though just the two struct cases use it.
    symbols.insert(symbols.begin() + 1, "STRUCT@1:a;LONG");
    GeneratedScript s;
    EXPECT_FALSE(s.generate(symbols, {"BeginFunction;;;f", c.quadruple, "EndFunction;;;f"})) << c.name;
    EXPECT_EQ(s.failedPosition, 2) << c.name;
    // The whole output is compared, so a second message, for instance from going on after the
    // error, would fail the case.
    EXPECT_EQ(host.joinedMessages(),
              std::string("Error in line 3: \nSyntax error: ") + c.message + "\n<   bad(); >\n")
        << c.name;
  }
}

TEST_F(CodeGenerationTest, AbortStopsGenerationWithoutAMessage) {
  GeneratedScript s;
  // The flag is set before generation starts, so it stops before the first quadruple and the
  // position stays 0.
  compiler::abortFlag = 1;
  EXPECT_FALSE(s.generate(symbolTable({}, {}, {}, {}), {}));
  EXPECT_EQ(s.failedPosition, 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CodeGenerationTest, DebugModePutsABreakSiteBeforeEveryQuadrupleAndMarksControlFlow) {
  // Break sites change the offset of every quadruple, which is why jumps, the entry and the marks
  // are checked again in this mode.
  compiler::debugFlag = 1;
  std::vector<std::string> symbols = symbolTable({"g;POINTER;0;Function,cdecl,VOID", "main;POINTER;0;Function,cdecl,VOID"},
                                                 {}, {}, {{"#g", "##Dynamic"}, {"#main", "##Dynamic", "@c_1;LONG"}});
  const std::vector<std::string> code = {"BeginFunction;;;g",     "EndFunction;;;g",   "BeginFunction;;;main",
                                         "TRUEGOTO;@c_1;;00006", "LOCALCALL;g;;00001", "GOTO;;;00007",
                                         "EndFunction;;;main"};
  GeneratedScript s;
  ASSERT_TRUE(s.generate(symbols, code));
  // Position 0, the start of the code before the first quadruple, has a site too; the helpers have
  // none, as codeAt(0) is still 86.
  for (int position = 0; position <= 7; ++position)
    EXPECT_EQ(s.bytes(s.codeAt(position), s.codeAt(position) + 6), hex("90 90 90 90 90 90")) << position;
  EXPECT_EQ(s.codeAt(0), kFirstCode);
  EXPECT_EQ(s.machine.m_DebugInfo.m_nMainICodePos, 3);
  EXPECT_EQ(s.machine.m_dwEntryOffset, s.codeAt(3));
  // Each row is the key, the type, the position and the jump of a mark. Type 1 is the GOTO, 2 the
  // conditional jump, 3 the local call and 4 the end of a function. The jump is the target
  // quadruple, or for an end the function's BeginFunction: 1 for g and 3 for main.
  std::vector<std::vector<uint32_t>> marks;
  for (const auto& [position, mark] : s.machine.m_DebugInfo.DbgMark)
    marks.push_back({static_cast<uint32_t>(position), mark.type, mark.position, mark.jump});
  EXPECT_EQ(marks, (std::vector<std::vector<uint32_t>>{
                       {2, 4, 2, 1}, {4, 2, 4, 6}, {5, 3, 5, 1}, {6, 1, 6, 7}, {7, 4, 7, 3}}));
  // Jumps land on the break site of their target.
  const Bytes jump = s.bytes(s.codeAt(6), s.codeAt(7));
  // Six bytes of break site and five of jump, with the displacement from byte 7 on, counted from
  // byte 11. Landing behind the target's site would skip a breakpoint set there.
  EXPECT_EQ(static_cast<int64_t>(s.codeAt(6)) + 6 + 5 + wordAt(jump, 7), static_cast<int64_t>(s.codeAt(7)));
}

TEST_F(CodeGenerationTest, PositionTraceWordIsWrittenOnEntryAndExit) {
  // Has to come before generation: prologue and epilogue contain the trace instructions in this
  // test and not in the others.
  CompilerOption(0x1234);
  GeneratedScript s;
  ASSERT_TRUE(s.generate(functionF("cdecl", {}, {}), {"BeginFunction;;;f", "EndFunction;;;f"}));
  // The generated code holds 32-bit addresses, so the word's address is compared in that width.
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&compiler::positionTraceWord));
  const Bytes begin = s.bytes(s.codeAt(1), s.codeAt(2));
  // EAX still holds the address popped in the prologue, 9 bytes behind the function's start (four
  // pushes and a five-byte call). Subtracting 9 stores the address of the function itself.
  EXPECT_EQ(Bytes(begin.begin() + 18, begin.begin() + 26), hex("83 E8 09 A3" + w(address)));
  // On exit the word receives the return address, which is popped into ECX and pushed back for the
  // ret. ECX is used because EAX and EDX may carry the function's result.
  EXPECT_EQ(s.bytes(s.codeAt(2), s.codeAt(3)), hex("81 C4" + w(0) + " 5F 5E 5B 5D 59 51 89 0D" + w(address) + " C3"));
}

}  // namespace
