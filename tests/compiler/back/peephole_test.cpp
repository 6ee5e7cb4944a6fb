// The peephole pass of code generation, on hand-written quadruples of one
// function: the code of each case's body disassembled, with and without the
// conditions that allow a rewrite (a temporary read twice, a jump target
// between the pair, its address taken, a value read again later, the debug
// flag), and the function run with the values of the case.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/program_database.h"
#include "disassembly.h"
#include "generated_script.h"
#include "recording_host.h"

namespace {

// Host functions the cases call. longOne leaves 1 + 2^-59 in ST(0), a value
// with more bits than a double holds (loaded from 80 bits, so no precision
// setting rounds it): stored as a DOUBLE or FLOAT it is exactly 1.
extern "C" double longOne();
// The pushes build an 80-bit value, highest part first: 0x3FFF is the sign and the exponent for
// 2^0, 0x80000000 the upper half of the mantissa with its integer bit 2^63, 0x10 the lower half.
// Bit 4 of the mantissa weighs 2^(4-63) = 2^-59. fldt reads ten of the twelve pushed bytes, addl
// gives all twelve back so that ret finds its return address, and the value stays in ST(0), where
// 32-bit C code returns floating results.
asm(".pushsection .text\n"
    ".type longOne, @function\n"
    "longOne:\n"
    "  pushl $0x3FFF\n"
    "  pushl $0x80000000\n"
    "  pushl $0x10\n"
    "  fldt (%esp)\n"
    "  addl $12, %esp\n"
    "  ret\n"
    ".popsection\n");
// The argument arrives as eight bytes on the stack, so the result of longOne has been rounded to 1
// by then and the difference is exactly 0. The cases compare it with @const_5 through NE and
// expect 0; wrong or misplaced bytes on the stack would give 1.
double minusOne(double x) { return x - 1; }
// The counterpart with an argument of four bytes. The caller has to make room for 4 bytes, not 8,
// before it stores ST(0).
float minusOneFloat(float x) { return x - 1; }
// The bits of 1.0 in EDX:EAX, for a callee whose symbol says it returns LONG.
uint64_t oneInEdxEax() { return 0x3FF0000000000000ull; }

// long f(long a, long b) with the locals, constants and callees every case
// may use.
std::vector<std::string> symbols() {
  // The order and sizes of the locals fix the offsets that the cases search for. @a is at
  // [ebp+0x0], @b at 0x4, @r at 0x8, @p at 0xc, @d at 0x10, @temp_1 to @temp_4 at 0x18 to 0x24,
  // @temp_5 at 0x28, @temp_6 at 0x30, @temp_7 at 0x38, @local with its 16 bytes at 0x3c, @f at
  // 0x4c, @temp_8 at 0x50. An entry put in the middle moves everything behind it and makes the
  // expected texts wrong, so new locals belong at the end.
  return symbolTable({"f;POINTER;0;Function,cdecl,LONG,LONG,LONG"},
                     {"table;ARRAY(LONG);;8", "longOne;POINTER;0;Function,cdecl,DOUBLE",
                      "longOneFloat;POINTER;0;Function,cdecl,FLOAT", "minusOne;POINTER;0;Function,cdecl,DOUBLE,DOUBLE",
                      "minusOneFloat;POINTER;0;Function,cdecl,FLOAT,FLOAT", "oneInEdxEax;POINTER;0;Function,cdecl,LONG"},
                     {"@const_1;LONG;5", "@const_2;LONG;-3", "@const_3;DOUBLE;0.5", "@const_4;DOUBLE;1",
                      "@const_5;DOUBLE;0", "@const_6;LONG;2147483647", "@const_7;LONG;-2147483648",
                      "@const_8;DOUBLE;1e300"},
                     {{"#f", "@a;LONG", "@b;LONG", "##Dynamic", "@r;LONG", "@p;POINTER(LONG)", "@d;DOUBLE",
                       "@temp_1;LONG", "@temp_2;LONG", "@temp_3;POINTER(LONG)", "@temp_4;POINTER(LONG)",
                       "@temp_5;DOUBLE", "@temp_6;DOUBLE", "@temp_7;LONG", "@local;ARRAY(LONG);;4", "@f;FLOAT",
                       "@temp_8;FLOAT", "@pd;POINTER(DOUBLE)"}});
}

// A quadruple is written as operation, first operand, second operand and target, separated by
// semicolons, with unused fields left empty. SUB;@temp_2;@b;@r sets r to temp_2 - b, and
// SETPVALUE;@b;;@temp_4 stores b at the address held in temp_4. P_ADD scales its index by the
// element size, so index 5 on a LONG pointer adds 0x14, while a plain ADD on a pointer adds 5
// bytes.
struct Case {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // letters, digits and underscores, as googletest demands.
  const char* name;
  // Jump targets are absolute positions, and the first entry here has position 2. In
  // AndAndJumpsOnEachOperand the FALSEGOTO stands at 5 and its target 00008 is the seventh entry,
  // which loads @const_2. Inserting an entry moves all later ones, so the targets behind it must
  // be raised as well.
  std::vector<std::string> body;  // between BeginFunction (1) and EndFunction
  // The two arguments of f and the value it must return, the same with and without debugging.
  long a, b, result;
  // Matched as plain substrings of the disassembly, where "; " separates instructions: a text with
  // several of them also demands that they follow each other directly. The closing bracket
  // matters, since [ebp+0x4] must not match [ebp+0x4c], and so does the space in "fcomp QWORD
  // PTR", which keeps fcompp apart. An operand cut off after a plus sign, as in "[ebx+", leaves
  // the displacement open.
  std::vector<const char*> present;  // instruction texts the body holds
  // A frame offset in this list says that the body neither stores nor loads that variable.
  // [ebp+0x18] stands for @temp_1, so its absence means that the value stayed in a register or was
  // dropped as dead.
  std::vector<const char*> absent;   // and those it must not hold
  // Defaults to empty, so a case may leave it out; the debugging round then checks the returned
  // value alone.
  std::vector<const char*> debugHolds = {};  // what it holds when debugging
};

class PeepholeTest : public ::testing::TestWithParam<Case> {
 protected:
  // Both things reset here are global and outlive the fixture. This also runs after a failed
  // ASSERT has left the loop halfway.
  void TearDown() override {
    // The loop ends with the flag at 1, and without this reset the code generated by later tests
    // would be built for debugging.
    compiler::debugFlag = 0;
    // The file list is emptied on its own because clearForCompilation() leaves it in place.
    compiler::programDatabase().fileManager.clear();
  }
  // Lives as long as the test, so its messages are still there to explain a generation that fails.
  RecordingHost host;
};

std::string bodyCode(GeneratedScript& s, size_t lines) {
  // The range runs from the first body quadruple up to, but not including, EndFunction. A body of
  // 4 entries takes the positions 2 to 5, and the code at 6 ends the range. The code of
  // BeginFunction and EndFunction is left out, so nothing in it can satisfy or spoil a search.
  return disassembly::disassemble(s.bytes(s.codeAt(2), s.codeAt(static_cast<int>(lines) + 2)));
}

// Each case is generated, bound, placed, run and then searched, once per debug setting.
// ConstantsAreImmediates with a = 4 and b = 1 computes 4 + 5 = 9, 9 * -3 = -27 and -27 - 1 = -28.
// The search then shows that 5 and -3 became immediates and that @temp_1 and @temp_2 never reached
// the frame.
TEST_P(PeepholeTest, RewritesWhereAllowedAndComputesTheSame) {
  const Case& c = GetParam();
  for (int debug : {0, 1}) {
    // Has to be set before generate(), which is where the choice between rewritten and plain
    // template code takes effect.
    compiler::debugFlag = debug;
    // BeginFunction takes position 1, which is why the body starts at 2. Anything added before it
    // would shift every jump target in the cases.
    std::vector<std::string> code = {"BeginFunction;;;f"};
    code.insert(code.end(), c.body.begin(), c.body.end());
    code.push_back("EndFunction;;;f");
    // A fresh script per round, so the debugging code is not mixed with the code, bindings or data
    // of the round before.
    GeneratedScript s;
    ASSERT_TRUE(s.generate(symbols(), code)) << host.joinedMessages();
    s.bind("longOne", reinterpret_cast<void*>(&longOne));
    // The same function serves under both names. A 32-bit C function returns float and double
    // alike in ST(0), so only the symbol's type decides whether the generated code stores 4 or 8
    // bytes. The extra bits are lost in either store.
    s.bind("longOneFloat", reinterpret_cast<void*>(&longOne));
    s.bind("minusOne", reinterpret_cast<void*>(&minusOne));
    s.bind("minusOneFloat", reinterpret_cast<void*>(&minusOneFloat));
    // The symbol says LONG although the function fills EDX:EAX with a whole double. A GETRETV into
    // a DOUBLE must then take the two registers; popping ST(0) would read a value the callee never
    // put there.
    s.bind("oneInEdxEax", reinterpret_cast<void*>(&oneInEdxEax));
    // Comes after the bindings and before the call, since the function can only be run once the
    // code is in its place.
    ASSERT_TRUE(s.place());
    // The value shows a wrong rewrite even when the text looks right. In
    // ATemporaryReadAgainAfterAJumpTargetIsStored, a = 2 and b = 3: r starts at -3 and temp_1 at
    // 5. The first pass makes r = 2, temp_1 = 10, r = 2 + 7 = 9. The jump back to 00004 reads
    // temp_1 again: r = 19, temp_1 = 15, r = 19 + 12 = 31. Had the 10 stayed only in EAX, the
    // second pass would add a stale value.
    EXPECT_EQ(s.function<long (*)(long, long)>("f")(c.a, c.b), c.result) << "debug " << debug;
    // Without a disassembler the texts cannot be checked, but the function has already been run in
    // this round, so the results are tested on such machines too.
    if (!disassembly::available()) continue;
    const std::string text = bodyCode(s, c.body.size());
    // With debugging every quadruple keeps its own template code.
    if (debug) {
      // These texts show the contrast to the rewritten code. For a shift by @const_1 the debugging
      // code still holds "sar eax,cl", while the other round must hold "sar eax,0x5" instead.
      for (const char* held : c.debugHolds) EXPECT_NE(text.find(held), std::string::npos) << held << "\n" << text;
      continue;
    }
    // Several cases pin the places where a rewrite must stop. In
    // ACallResultBeforeAJumpTargetIsStored the TRUEGOTO leads to position 5, between GETRETV at 4
    // and the code that follows it. Execution can arrive there without the call, with nothing in
    // ST(0), so @temp_5 must go through memory. AShiftCountIsMaskedLikeCl expects 0x1d because a
    // count of -3 keeps its low five bits, 29, and 1 << 29 is 0x20000000.
    for (const char* held : c.present) EXPECT_NE(text.find(held), std::string::npos) << held << "\n" << text;
    // For converted constants a missing "fild" means that the two words of the double were written
    // directly: 5 is 1.25 * 2^2, so its upper word is 0x40140000 and its lower word 0. Where the
    // temporary is read twice or a jump target comes between, the reverse holds: fild must be
    // there and the upper word of -3, 0xc0080000, must not.
    for (const char* gone : c.absent) EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
  }
}

// Positions: BeginFunction 1, the body from 2 on.
const Case kCases[] = {
    {"CompareJumpsOnTheFlags",
     {"LT;@a;@b;@temp_1", "FALSEGOTO;@temp_1;;00006", "EQU;@const_1;;@r", "SETRETV;;;@r", "GOTO;;;00008",
      "EQU;@const_2;;@r", "SETRETV;;;@r"},
     2, 9, 5, {"cmp ecx,DWORD PTR [ebp+0x4]", "jge "}, {"setl", "cmp eax,0x0"}, {"setl", "cmp eax,0x0"}},
    {"CompareKeepsItsValueWhenReadTwice",
     {"LT;@a;@b;@temp_1", "FALSEGOTO;@temp_1;;00005", "ADD;@temp_1;@const_1;@r", "SETRETV;;;@r"},
     2, 9, 6, {"setl"}, {}},
    {"CompareKeepsItsValueBeforeAJumpTarget",
     {"EQU;@const_2;;@r", "LT;@a;@b;@temp_1", "GOTO;;;00005", "FALSEGOTO;@temp_1;;00007", "EQU;@const_1;;@r",
      "SETRETV;;;@r"},
     2, 1, -3, {"setl", "test eax,eax"}, {}},
    {"ConstantsAreImmediates",
     {"ADD;@a;@const_1;@temp_1", "MUL;@temp_1;@const_2;@temp_2", "SUB;@temp_2;@b;@r", "SETRETV;;;@r"},
     4, 1, -28, {"add eax,0x5", "imul eax,eax,0xfffffffd", "sub eax,DWORD PTR [ebp+0x4]"},
     {"[ebp+0x18]", "[ebp+0x1c]"}},
    {"AValueReadOnceStaysInItsRegister",
     {"ADD;@a;@b;@temp_1", "EQU;@temp_1;;@r", "SETRETV;;;@r"}, 3, 4, 7, {}, {"[ebp+0x18]"}},
    {"ATemporaryWhoseAddressIsTakenStaysInMemory",
     {"ADD;@a;@b;@temp_1", "GETADDR;@temp_1;;@p", "EQU;@temp_1;;@r", "SETRETV;;;@r"}, 3, 4, 7,
     {"mov DWORD PTR [ebp+0x18],eax", "mov eax,DWORD PTR [ebp+0x18]"}, {}},
    {"AndAndJumpsOnEachOperand",
     {"GT;@a;@const_1;@temp_1", "LT;@b;@const_1;@temp_2", "ANDAND;@temp_1;@temp_2;@temp_7",
      "FALSEGOTO;@temp_7;;00008", "EQU;@const_1;;@r", "GOTO;;;00009", "EQU;@const_2;;@r", "SETRETV;;;@r"},
     6, 1, 5, {"cmp ecx,0x5"}, {"sbb", "cmp eax,0x0"}},
    {"OrOrJumpsWhenBothAreZero",
     {"OROR;@a;@b;@temp_7", "FALSEGOTO;@temp_7;;00006", "EQU;@const_1;;@r", "GOTO;;;00007", "EQU;@const_2;;@r",
      "SETRETV;;;@r"},
     0, 0, -3, {"or eax,DWORD PTR [ebp+0x4]"}, {"setne"}},
    {"ArrayElementAddressIsOneLea",
     {"CONV;table;;@temp_3", "EQU;@b;;@r", "P_ADD;@temp_3;@a;@temp_4", "SETPVALUE;@b;;@temp_4",
      "GETPVALUE;@temp_4;;@r", "SETRETV;;;@r"},
     3, 42, 42, {"lea eax,[ebx+eax*4+"}, {"imul"}},
    {"LocalArrayElement",
     {"CONV;@local;;@temp_3", "P_ADD;@temp_3;@const_1;@temp_4", "SETPVALUE;@b;;@temp_4", "GETPVALUE;@temp_4;;@r",
      "SETRETV;;;@r"},
     0, 17, 17, {"mov eax,0x5", "lea eax,[ebp+eax*4+"}, {"imul"}},
    {"ALoadOverwrittenBeforeTheStoreThroughTheSamePointerIsLeftOut",
     {"CONV;table;;@temp_3", "P_ADD;@temp_3;@a;@temp_4", "GETPVALUE;@temp_4;;@temp_1", "ADD;@b;@const_1;@temp_2",
      "EQU;@temp_2;;@temp_1", "SETPVALUE;@temp_1;;@temp_4", "GETPVALUE;@temp_4;;@r", "SETRETV;;;@r"},
     2, 4, 9, {"mov esi,DWORD PTR [ebp+0x24]; mov eax,DWORD PTR [esi]"}, {"mov eax,DWORD PTR [eax]"}},
    {"DeadOldValueIsNotStored",
     {"EQU;@a;;@temp_1", "INC;;;@a", "EQU;@a;;@r", "SETRETV;;;@r"}, 9, 0, 10, {}, {"[ebp+0x18]"}},
    {"JumpsGoStraightToTheEndOfAChain",
     {"EQU;@const_1;;@r", "GOTO;;;00005", "EQU;@const_2;;@r", "GOTO;;;00007", "EQU;@a;;@r", "SETRETV;;;@r"},
     9, 0, 5, {"jmp rel:27"}, {"jmp rel:10"}},
    {"AValueReadAgainLaterIsStoredAndKeptInItsRegister",
     {"ADD;@a;@b;@r", "MUL;@r;@const_1;@temp_1", "ADD;@temp_1;@r;@r", "SETRETV;;;@r"}, 2, 3, 30,
     {"mov DWORD PTR [ebp+0x8],eax; imul eax,eax,0x5; add eax,DWORD PTR [ebp+0x8]"}, {"mov eax,DWORD PTR [ebp+0x8]"}},
    {"ADoubleReadAgainLaterIsStoredWithoutAPop",
     {"CONV;@a;;@d", "ADD;@d;@d;@temp_5", "CONV;@temp_5;;@r", "SETRETV;;;@r"}, 7, 0, 14,
     {"fild DWORD PTR [ebp+0x0]; fst QWORD PTR [ebp+0x10]; fadd QWORD PTR [ebp+0x10]"}, {"fld QWORD PTR [ebp+0x10]"}},
    {"AValueReadAsTheSecondOperandStaysInEax",
     {"MUL;@a;@const_1;@temp_1", "ADD;@b;@temp_1;@r", "SETRETV;;;@r"}, 4, 3, 23,
     {"imul eax,eax,0x5; add eax,DWORD PTR [ebp+0x4]"}, {"[ebp+0x18]"}},
    {"AValueSubtractedFromMemoryGoesThroughEcx",
     {"MUL;@a;@const_1;@temp_1", "SUB;@b;@temp_1;@r", "SETRETV;;;@r"}, 4, 3, -17,
     {"mov ecx,eax; mov eax,DWORD PTR [ebp+0x4]; sub eax,ecx"}, {"[ebp+0x18]"}},
    {"ARemainderReadAsTheSecondOperandStaysInEdx",
     {"MOD;@a;@b;@temp_1", "SUB;@a;@temp_1;@temp_2", "XOR;@b;@temp_2;@r", "SETRETV;;;@r"}, 17, 5, 15 ^ 5,
     {"sub eax,edx"}, {"[ebp+0x18]", "[ebp+0x1c]"}},
    {"AFirstOperandInTheDataBlockIsReadFromThere",
     {"MUL;@a;@b;@temp_1", "ADD;@const_1;@temp_1;@temp_2", "SUB;@const_2;@temp_2;@r", "SETRETV;;;@r"}, 4, 3, -20,
     {"imul eax,DWORD PTR [ebp+0x0]; add eax,DWORD PTR [ebx+", "mov ecx,eax; mov eax,DWORD PTR [ebx+"},
     {"[ebp+0x18]", "[ebp+0x1c]"}},
    {"ShiftsByAConstantTakeAnImmediate",
     {"RIGHT;@a;@const_1;@temp_1", "LEFT;@b;@const_1;@temp_2", "SUB;@temp_2;@temp_1;@r", "SETRETV;;;@r"},
     -1000, 3, 96 + 32, {"sar eax,0x5", "shl eax,0x5"}, {"sar eax,cl", "shl eax,cl"}, {"sar eax,cl", "shl eax,cl"}},
    {"AShiftCountIsMaskedLikeCl",
     {"LEFT;@a;@const_2;@r", "SETRETV;;;@r"}, 1, 0, 0x20000000, {"shl eax,0x1d"}, {"cl"}, {"shl eax,cl"}},
    {"APointerMovedByAConstantIndexTakesAnImmediate",
     {"CONV;table;;@p", "P_ADD;@p;@const_1;@temp_3", "SETPVALUE;@a;;@temp_3", "P_SUB;@temp_3;@const_1;@p",
      "SETPVALUE;@b;;@p", "P_ADD;@p;@b;@temp_4", "GETPVALUE;@temp_4;;@r", "SETRETV;;;@r"},
     11, 5, 11, {"add eax,0x14", "sub eax,0x14"}, {"imul eax,ecx; mov ecx,DWORD PTR [ebp+0x20]"}, {"imul"}},
    {"AConstantStoredThroughAPointerIsAnImmediate",
     {"CONV;table;;@p", "EQU;@p;;@temp_3", "ADD;@temp_3;@const_1;@temp_3", "GETPVALUE;@temp_3;;@temp_1",
      "EQU;@const_2;;@temp_1", "SETPVALUE;@temp_1;;@temp_3", "ADD;@p;@const_1;@temp_4", "GETPVALUE;@temp_4;;@r",
      "SETRETV;;;@r"},
     0, 0, -3,
     {"mov DWORD PTR [ebp+0xc],eax; add eax,0x5; mov esi,eax; mov DWORD PTR [esi],0xfffffffd"},
     {"[ebp+0x18]", "[ebp+0x20]"}},
    {"ADoubleComparedFromMemoryStaysInST0",
     {"CONV;@a;;@temp_5", "CONV;@b;;@temp_6", "GT;@temp_5;@temp_6;@r", "FALSEGOTO;@r;;00007", "ADD;@r;@const_1;@r",
      "SETRETV;;;@r"},
     3, 2, 6, {"fild DWORD PTR [ebp+0x4]; fld QWORD PTR [ebp+0x28]; fcompp"}, {"[ebp+0x30]"}, {"fcomp QWORD PTR"}},
    {"ADoubleComparedFromMemoryStaysInST0Swapped",
     {"CONV;@a;;@temp_5", "CONV;@b;;@temp_6", "LT;@temp_6;@temp_5;@r", "FALSEGOTO;@r;;00007", "ADD;@r;@const_1;@r",
      "SETRETV;;;@r"},
     3, 2, 6, {"fild DWORD PTR [ebp+0x4]; fld QWORD PTR [ebp+0x28]; fcompp"}, {"[ebp+0x30]"}, {"fcomp QWORD PTR"}},
    {"ATemporaryReadForTheLastTimeInItsStretchIsNotStored",
     {"ADD;@a;@b;@temp_1", "ADD;@temp_1;@const_1;@temp_1", "SUB;@temp_1;@b;@r", "SETRETV;;;@r"}, 4, 3, 9,
     {"add eax,0x5; sub eax,DWORD PTR [ebp+0x4]"}, {"[ebp+0x18]"}},
    {"ATemporaryReadAgainAfterAJumpTargetIsStored",
     {"EQU;@const_2;;@r", "ADD;@a;@b;@temp_1", "ADD;@r;@temp_1;@r", "ADD;@temp_1;@const_1;@temp_1",
      "SUB;@temp_1;@b;@temp_2", "ADD;@r;@temp_2;@r", "DEC;;;@a", "TRUEGOTO;@a;;00004", "SETRETV;;;@r"},
     2, 3, 31, {"add eax,0x5; mov DWORD PTR [ebp+0x18],eax"}, {}},
    // A call result stored at once; what is stored is read back from memory
    // (d - 1 is 0 only for the rounded value).
    {"ACallResultAssignedIsStoredFromST0AtOnce",
     {"CALL;longOne;;", "GETRETV;;;@temp_5", "EQU;@temp_5;;@d", "SUB;@d;@const_4;@temp_6", "NE;@temp_6;@const_5;@r",
      "SETRETV;;;@r"},
     0, 0, 0, {"call eax; add esp,0x0; fstp QWORD PTR [ebp+0x10]; fld QWORD PTR [ebp+0x10]"}, {"[ebp+0x28]"},
     {"movq QWORD PTR [ebp+0x28],xmm0"}},
    {"AFloatCallResultAssignedIsStoredFromST0AtOnce",
     {"CALL;longOneFloat;;", "GETRETV;;;@temp_8", "EQU;@temp_8;;@f", "CONV;@f;;@temp_6", "SUB;@temp_6;@const_4;@d",
      "NE;@d;@const_5;@r", "SETRETV;;;@r"},
     0, 0, 0, {"call eax; add esp,0x0; fstp DWORD PTR [ebp+0x4c]; fld DWORD PTR [ebp+0x4c]"}, {"[ebp+0x50]"},
     {"mov DWORD PTR [ebp+0x50],eax"}},
    {"ACallResultReadTwiceIsStoredWithoutAPop",
     {"CALL;longOne;;", "GETRETV;;;@temp_5", "EQU;@temp_5;;@d", "SUB;@temp_5;@const_4;@temp_6",
      "NE;@temp_6;@const_5;@r", "SETRETV;;;@r"},
     0, 0, 0, {"fst QWORD PTR [ebp+0x28]; fstp QWORD PTR [ebp+0x10]; fld QWORD PTR [ebp+0x28]"}, {}},
    {"ACallResultBeforeAJumpTargetIsStored",
     {"TRUEGOTO;@a;;00005", "CALL;longOne;;", "GETRETV;;;@temp_5", "EQU;@temp_5;;@d", "CONV;@d;;@r", "SETRETV;;;@r"},
     0, 0, 1, {"fstp QWORD PTR [ebp+0x28]; fld QWORD PTR [ebp+0x28]; fstp QWORD PTR [ebp+0x10]"}, {}},
    // A callee whose symbol returns no DOUBLE leaves nothing in ST(0): its
    // GETRETV takes EDX:EAX.
    {"AResultInEdxEaxIsNotTakenFromST0",
     {"CALL;oneInEdxEax;;", "GETRETV;;;@temp_5", "EQU;@temp_5;;@d", "CONV;@d;;@r", "SETRETV;;;@r"},
     0, 0, 1, {"movq QWORD PTR [ebp+0x28],xmm0; fld QWORD PTR [ebp+0x28]"}, {}},
    {"ACallResultPassedOnIsStoredOntoTheStack",
     {"CALL;longOne;;", "GETRETV;;;@temp_5", "PUSH;;;@temp_5", "CALL;minusOne;;", "GETRETV;;;@temp_6",
      "NE;@temp_6;@const_5;@r", "SETRETV;;;@r"},
     0, 0, 0, {"add esp,0x0; sub esp,0x8; fstp QWORD PTR [esp]; mov eax,DWORD PTR [ebx+"}, {"[ebp+0x28]", "movq"},
     {"movq xmm0,QWORD PTR [ebp+0x28]"}},
    {"ACallResultPassedOnAcrossAnIntegerPushIsStoredOntoTheStack",
     {"CALL;longOne;;", "GETRETV;;;@temp_5", "PUSH;;;@a", "PUSH;;;@temp_5", "CALL;minusOne;;", "GETRETV;;;@temp_6",
      "NE;@temp_6;@const_5;@r", "SETRETV;;;@r"},
     7, 0, 0, {"add esp,0x0; mov eax,DWORD PTR [ebp+0x0]; push eax; sub esp,0x8; fstp QWORD PTR [esp]"},
     {"[ebp+0x28]", "movq"}},
    {"ACallResultPassedOnAcrossAJumpTargetIsStored",
     {"TRUEGOTO;@b;;00005", "CALL;longOne;;", "GETRETV;;;@temp_5", "PUSH;;;@a", "PUSH;;;@temp_5",
      "CALL;minusOne;;", "GETRETV;;;@temp_6", "NE;@temp_6;@const_5;@r", "SETRETV;;;@r"},
     7, 0, 0, {"fstp QWORD PTR [ebp+0x28]", "movq xmm0,QWORD PTR [ebp+0x28]"}, {}},
    {"AFloatCallResultPassedOnIsStoredOntoTheStack",
     {"CALL;longOneFloat;;", "GETRETV;;;@temp_8", "PUSH;;;@temp_8", "CALL;minusOneFloat;;", "GETRETV;;;@f",
      "CONV;@f;;@d", "NE;@d;@const_5;@r", "SETRETV;;;@r"},
     0, 0, 0, {"sub esp,0x4; fstp DWORD PTR [esp]"}, {"[ebp+0x50]"}},
    {"ACallResultPassedOnAndReadAgainIsAlsoStored",
     {"CALL;longOne;;", "GETRETV;;;@temp_5", "PUSH;;;@temp_5", "CALL;minusOne;;", "GETRETV;;;@d",
      "SUB;@temp_5;@const_4;@temp_6", "ADD;@temp_6;@d;@temp_6", "NE;@temp_6;@const_5;@r", "SETRETV;;;@r"},
     0, 0, 0, {"fst QWORD PTR [ebp+0x28]; sub esp,0x8; fstp QWORD PTR [esp]"}, {}},
    // A stored double read again comes from memory, rounded: 1e300 squared is
    // infinite there, and infinity times 0 is NaN.
    {"AStoredDoubleIsReadAgainRounded",
     {"MUL;@const_8;@const_8;@temp_5", "EQU;@temp_5;;@d", "MUL;@d;@const_5;@temp_6", "NE;@temp_6;@temp_6;@r",
      "SETRETV;;;@r"},
     0, 0, 1, {"fstp QWORD PTR [ebp+0x10]; fld QWORD PTR [ebp+0x10]"}, {"[ebp+0x28]"}},
    // LONG constants converted to DOUBLE: the two words as immediates.
    {"AnIntegerConstantConvertedIntoADoubleIsStoredAsTwoWords",
     {"CONV;@const_1;;@temp_5", "EQU;@temp_5;;@d", "CONV;@d;;@r", "SETRETV;;;@r"}, 0, 0, 5,
     {"mov esi,ebp; add esi,0x10; mov DWORD PTR [esi],0x0; mov DWORD PTR [esi+0x4],0x40140000"}, {"fild"}, {"fild"}},
    {"AnIntegerConstantConvertedStraightIntoADouble",
     {"CONV;@const_6;;@d", "SUB;@d;@const_4;@d", "CONV;@d;;@r", "SETRETV;;;@r"}, 0, 0, 2147483646,
     {"mov DWORD PTR [esi],0xffc00000; mov DWORD PTR [esi+0x4],0x41dfffff"}, {"fild"}, {"fild"}},
    {"AnIntegerConstantConvertedIsStoredThroughAPointer",
     {"GETADDR;@d;;@pd", "CONV;@const_7;;@temp_5", "SETPVALUE;@temp_5;;@pd", "ADD;@d;@const_4;@d", "CONV;@d;;@r",
      "SETRETV;;;@r"},
     0, 0, -2147483647,
     {"mov esi,eax; mov DWORD PTR [esi],0x0; mov DWORD PTR [esi+0x4],0xc1e00000"}, {"fild"},
     {"fild"}},
    // The form of an assignment to a DOUBLE that a pointer reaches: the old
    // value loaded, overwritten and stored back.
    {"AnIntegerConstantConvertedIsStoredThroughAChain",
     {"GETADDR;@d;;@pd", "GETPVALUE;@pd;;@temp_6", "CONV;@const_1;;@temp_5", "EQU;@temp_5;;@temp_6",
      "SETPVALUE;@temp_6;;@pd", "CONV;@d;;@r", "SETRETV;;;@r"},
     0, 0, 5, {"mov esi,eax; mov DWORD PTR [esi],0x0; mov DWORD PTR [esi+0x4],0x40140000"},
     {"fild", "[ebp+0x28]", "[ebp+0x30]"}, {"fild"}},
    {"AConvertedConstantReadTwiceIsConverted",
     {"CONV;@const_2;;@temp_5", "EQU;@temp_5;;@d", "ADD;@temp_5;@d;@temp_6", "CONV;@temp_6;;@r", "SETRETV;;;@r"},
     0, 0, -6, {"fild"}, {"0xc0080000"}},
    {"AConvertedConstantBeforeAJumpTargetIsConverted",
     {"TRUEGOTO;@a;;00004", "CONV;@const_2;;@temp_5", "EQU;@temp_5;;@d", "CONV;@d;;@r", "SETRETV;;;@r"}, 0, 0, -3,
     {"fild"}, {"0xc0080000"}},
    // A DOUBLE compared with one loaded after it stays in ST(0) across
    // integer code; NaN compares as before (d is 0/0 when a is 0).
    {"ADoubleComparedWithOneLoadedLaterStaysInST0",
     {"CONV;@b;;@d", "TRUEGOTO;@a;;00005", "DIV;@const_5;@const_5;@d", "CONV;@a;;@temp_5", "ADD;@b;@const_1;@temp_1",
      "EQU;@d;;@temp_6", "GT;@temp_5;@temp_6;@r", "ADD;@r;@temp_1;@r", "SETRETV;;;@r"},
     3, 2, 8, {"fild DWORD PTR [ebp+0x0]; mov eax,DWORD PTR [ebp+0x4]; add eax,0x5; mov DWORD PTR [ebp+0x18],eax; "
               "fld QWORD PTR [ebp+0x10]; fxch st(1); fcompp"},
     {"[ebp+0x28]"}, {"fcomp QWORD PTR [ebp+0x30]"}},
    {"ADoubleComparedWithNaNLoadedLaterStaysInST0",
     {"CONV;@b;;@d", "TRUEGOTO;@a;;00005", "DIV;@const_5;@const_5;@d", "CONV;@a;;@temp_5", "ADD;@b;@const_1;@temp_1",
      "EQU;@d;;@temp_6", "GT;@temp_5;@temp_6;@r", "ADD;@r;@temp_1;@r", "SETRETV;;;@r"},
     0, 2, 7, {"fxch st(1); fcompp"}, {"[ebp+0x28]"}},
    {"ADoubleComparedSwappedWithOneLoadedLaterStaysInST0",
     {"CONV;@b;;@d", "CONV;@a;;@temp_5", "ADD;@b;@const_1;@temp_1", "EQU;@d;;@temp_6", "LT;@temp_5;@temp_6;@r",
      "ADD;@r;@temp_1;@r", "SETRETV;;;@r"},
     1, 2, 8, {"mov DWORD PTR [ebp+0x18],eax; fld QWORD PTR [ebp+0x10]; fcompp"}, {"[ebp+0x28]", "fxch"}},
    {"ADoubleComparedAcrossAJumpTargetIsStored",
     {"CONV;@b;;@d", "CONV;@a;;@temp_5", "TRUEGOTO;@b;;00005", "ADD;@b;@const_1;@temp_1", "EQU;@d;;@temp_6",
      "LT;@temp_5;@temp_6;@r", "ADD;@r;@temp_1;@r", "SETRETV;;;@r"},
     1, 2, 8, {"fstp QWORD PTR [ebp+0x28]", "fcomp QWORD PTR [ebp+0x28]"}, {"fcompp"}},
    {"ADoubleComparedAcrossFloatingCodeIsStored",
     {"CONV;@b;;@d", "CONV;@a;;@temp_5", "MUL;@d;@const_3;@d", "EQU;@d;;@temp_6", "LT;@temp_5;@temp_6;@r",
      "SETRETV;;;@r"},
     1, 4, 1, {"fstp QWORD PTR [ebp+0x28]", "fcomp QWORD PTR [ebp+0x28]"}, {"fcompp"}},
    {"DoublesLoadedAsTheyAreStayInST0",
     {"CONV;@a;;@temp_5", "MUL;@temp_5;@const_3;@temp_6", "EQU;@temp_6;;@d", "CONV;@d;;@r", "SETRETV;;;@r"},
     7, 0, 3, {"fild", "fmul"}, {"[ebp+0x28]", "[ebp+0x30]"}},
};

// The generator names each test after its case, so a failure or a test filter shows the rewrite in
// question. Without it googletest would number the cases, and the numbers would shift with every
// insertion.
INSTANTIATE_TEST_SUITE_P(Cases, PeepholeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
