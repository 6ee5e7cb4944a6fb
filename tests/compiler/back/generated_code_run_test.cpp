// Generated code, executed: small script functions are generated from
// hand-written quadruples, packed into a code image by the loader, linked
// and called from the test. Every expected
// value comes from the same operation written in C and compiled by g++ into
// this test: arithmetic, comparisons (NaN included), every conversion,
// pointers, calls between script functions and to host functions, string
// comparisons, the stack probe, frame zeroing and the position trace word.
//
// FIXED has no C type: its values are the 32-bit integer value x 1024, and
// its reference expressions are written on that integer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "compiler/back/host_callbacks.h"
#include "generated_script.h"
#include "recording_host.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One script function "f" with parameters @a (and @b) and local @r.
std::vector<std::string> oneFunction(const std::string& result, const std::vector<std::string>& params,
                                     const std::vector<std::string>& locals = {},
                                     const std::vector<std::string>& globals = {},
                                     const std::vector<std::string>& statics = {}) {
  // The signature and the parameter block are built in step, so the two cannot disagree. For
  // result LONG and parameters {LONG, CHAR} they become
  // "f;POINTER;0;Function,cdecl,LONG,LONG,CHAR" and the lines "#f", "@a;LONG", "@b;CHAR".
  std::string signature = "f;POINTER;0;Function,cdecl," + result;
  std::vector<std::string> block = {"#f"};
  // Four names are available, so params may hold at most four entries; a fifth would read past
  // this array. A test that needs more parameters builds its own block, as sumOfDoubles does.
  const char* names[] = {"@a", "@b", "@c", "@d"};
  for (size_t i = 0; i < params.size(); ++i) {
    signature += "," + params[i];
    block.push_back(std::string(names[i]) + ";" + params[i]);
  }
  // Lines before this marker are parameters and lines after it are locals, so the locals must be
  // appended last.
  block.push_back("##Dynamic");
  block.insert(block.end(), locals.begin(), locals.end());
  return symbolTable({signature}, globals, statics, {block});
}

// Wraps the quadruples of function "f" in its begin and end markers. Jump targets are 1-based
// positions in the finished list and BeginFunction takes position 1, so the first line passed in
// is number 2.
std::vector<std::string> body(const std::vector<std::string>& lines) {
  std::vector<std::string> code = {"BeginFunction;;;f"};
  code.insert(code.end(), lines.begin(), lines.end());
  code.push_back("EndFunction;;;f");
  return code;
}

// Owns the scripts a test generates and collects the messages of the host. Scripts are held by
// pointer and stay alive until the fixture is destroyed, so the references returned by build and
// the function addresses taken from them remain usable while further scripts are added.
class GeneratedCodeRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The trace word is a global that generated code may change, so it is reset to keep an address
    // left by one test from being seen by the next.
    compiler::positionTraceWord = 0;
  }

  // Generates and places a script; fails the test when it cannot.
  GeneratedScript& build(const std::vector<std::string>& symbols, const std::vector<std::string>& code) {
    scripts.emplace_back(new GeneratedScript);
    GeneratedScript& s = *scripts.back();
    // EXPECT is used because ASSERT needs a function returning void. After a failed generation the
    // script is still returned, so callers check place before they call into it.
    EXPECT_TRUE(s.generate(symbols, code)) << host.joinedMessages();
    return s;
  }
  bool place(GeneratedScript& s) {
    // The result is handed back as well as recorded, since calling into a script that was not
    // placed would jump to code that is not there. Callers either skip the case or assert on it.
    const bool placed = s.place();
    EXPECT_TRUE(placed);
    return placed;
  }

  RecordingHost host;
  std::vector<std::unique_ptr<GeneratedScript>> scripts;
};

// --- Binary operations ---------------------------------------------------

template <class T, class R>
struct BinaryCase {
  // Opcode text as it stands in the first field of the quadruple; it also labels a failure.
  const char* op;
  // The same operation in C, on the C types that carry the script values. FIXED operands arrive as
  // their scaled integers.
  std::function<R(T, T)> reference;
};

// Calls "f" through a plain C function pointer, so T and R must have the size and passing
// convention of the script types the function was generated with. Each pair goes through both the
// reference and the generated code.
template <class T, class R>
void checkBinary(GeneratedCodeRunTest* test, GeneratedScript& s, const BinaryCase<T, R>& c,
                 const std::vector<std::pair<T, T>>& pairs) {
  (void)test;
  auto f = s.function<R (*)(T, T)>("f");
  for (const auto& [a, b] : pairs) {
    const R expected = c.reference(a, b);
    const R got = f(a, b);
    // NaN compares unequal even to itself, so EXPECT_EQ would reject a correct NaN. Such results
    // are checked with isnan, and the branch is compiled for real result types alone.
    if constexpr (std::is_floating_point_v<R>) {
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << c.op << " " << a << ", " << b;
        continue;
      }
    }
    // Exact equality without a tolerance: a real result must be rounded just as the C one is. 0.0
    // and -0.0 count as equal here; the negation test looks at the sign bit separately.
    EXPECT_EQ(got, expected) << c.op << " " << a << ", " << b;
  }
}

// Generates one script per operation and runs all pairs through it. For ADD on LONG the code is
// "ADD;@a;@b;@r" followed by "SETRETV;;;@r". It is a macro so that it can use the protected
// members of the fixture and continue with the next case when placing fails. CASES and PAIRS must
// be named variables, since commas inside a braced list would split the macro arguments.
#define RUN_BINARY(T, R, TYPE_A, TYPE_R, CASES, PAIRS)                                                     \
  for (const auto& c : CASES) {                                                                             \
    GeneratedScript& s = build(oneFunction(TYPE_R, {TYPE_A, TYPE_A}, {std::string("@r;") + TYPE_R}),        \
                               body({std::string(c.op) + ";@a;@b;@r", "SETRETV;;;@r"}));                    \
    if (!place(s)) continue;                                                                                \
    checkBinary<T, R>(this, s, c, PAIRS);                                                                   \
  }

TEST_F(GeneratedCodeRunTest, LongArithmeticLogicAndComparisons) {
  using C = BinaryCase<int32_t, int32_t>;
  // LEFT shifts an unsigned copy because C++ before C++20 leaves shifting a negative value to the
  // left undefined, and -1 is among the inputs. DIV and MOD truncate towards zero while RIGHT
  // rounds down: -7 / 2 is -3 and -7 % 2 is -1, but -7 >> 2 is -2.
  const std::vector<C> cases = {
      {"ADD", [](int32_t a, int32_t b) { return a + b; }},
      {"SUB", [](int32_t a, int32_t b) { return a - b; }},
      {"MUL", [](int32_t a, int32_t b) { return a * b; }},
      {"DIV", [](int32_t a, int32_t b) { return a / b; }},
      {"MOD", [](int32_t a, int32_t b) { return a % b; }},
      {"AND", [](int32_t a, int32_t b) { return a & b; }},
      {"OR", [](int32_t a, int32_t b) { return a | b; }},
      {"XOR", [](int32_t a, int32_t b) { return a ^ b; }},
      {"RIGHT", [](int32_t a, int32_t b) { return a >> b; }},
      {"LEFT", [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << b); }},
      {"ANDAND", [](int32_t a, int32_t b) { return static_cast<int32_t>(a && b); }},
      {"OROR", [](int32_t a, int32_t b) { return static_cast<int32_t>(a || b); }},
      {"GT", [](int32_t a, int32_t b) { return static_cast<int32_t>(a > b); }},
      {"GE", [](int32_t a, int32_t b) { return static_cast<int32_t>(a >= b); }},
      {"LT", [](int32_t a, int32_t b) { return static_cast<int32_t>(a < b); }},
      {"LE", [](int32_t a, int32_t b) { return static_cast<int32_t>(a <= b); }},
      {"EQ", [](int32_t a, int32_t b) { return static_cast<int32_t>(a == b); }},
      {"NE", [](int32_t a, int32_t b) { return static_cast<int32_t>(a != b); }},
  };
  // Every pair goes through every operation, so the second value must be a non-zero divisor and
  // also a shift count from 0 to 31. Sums and products must fit in 32 bits, or the C reference
  // itself would be undefined; the largest product is 1048576 x 3.
  const std::vector<std::pair<int32_t, int32_t>> pairs = {{7, 3}, {-7, 2}, {0, 5}, {-100, 7}, {1 << 20, 3}, {5, 5},
                                                          {-1, 31}, {0x12345, 1}};
  RUN_BINARY(int32_t, int32_t, "LONG", "LONG", cases, pairs);
}

TEST_F(GeneratedCodeRunTest, DoubleArithmeticAndComparisonsAreIeeeIncludingNaN) {
  using A = BinaryCase<double, double>;
  const std::vector<A> arithmetic = {
      {"ADD", [](double a, double b) { return a + b; }},
      {"SUB", [](double a, double b) { return a - b; }},
      {"MUL", [](double a, double b) { return a * b; }},
      {"DIV", [](double a, double b) { return a / b; }},
  };
  using C = BinaryCase<double, int32_t>;
  // With a NaN on either side the first five comparisons must give 0 and NE must give 1. Code that
  // derives one comparison by negating another gets this wrong unless it treats the unordered case
  // separately.
  const std::vector<C> comparisons = {
      {"GT", [](double a, double b) { return static_cast<int32_t>(a > b); }},
      {"GE", [](double a, double b) { return static_cast<int32_t>(a >= b); }},
      {"LT", [](double a, double b) { return static_cast<int32_t>(a < b); }},
      {"LE", [](double a, double b) { return static_cast<int32_t>(a <= b); }},
      {"EQ", [](double a, double b) { return static_cast<int32_t>(a == b); }},
      {"NE", [](double a, double b) { return static_cast<int32_t>(a != b); }},
  };
  // Besides ordinary values these reach the special results: 1.0 / 0.0 is infinity, infinity minus
  // infinity and -0.0 / 0.0 are NaN, and -0.0 equals 0.0. The sum 0.1 + 0.2 is inexact and so
  // depends on correct rounding.
  const std::vector<std::pair<double, double>> pairs = {
      {1.5, 2.25}, {2.25, 1.5}, {3.0, 3.0}, {-0.0, 0.0},  {kNaN, 1.0}, {1.0, kNaN},
      {kNaN, kNaN}, {kInf, kInf}, {-kInf, 1e300}, {0.1, 0.2}, {1.0, 0.0}, {-7.5, 2.0}};
  RUN_BINARY(double, double, "DOUBLE", "DOUBLE", arithmetic, pairs);
  // Comparisons take DOUBLE operands but yield a LONG, so they need a result type and a function
  // pointer of their own.
  RUN_BINARY(double, int32_t, "DOUBLE", "LONG", comparisons, pairs);
}

TEST_F(GeneratedCodeRunTest, FloatArithmeticAndComparisonsAreIeeeIncludingNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using A = BinaryCase<float, float>;
  const std::vector<A> arithmetic = {
      {"ADD", [](float a, float b) { return a + b; }},
      {"SUB", [](float a, float b) { return a - b; }},
      {"MUL", [](float a, float b) { return a * b; }},
      {"DIV", [](float a, float b) { return a / b; }},
  };
  using C = BinaryCase<float, int32_t>;
  const std::vector<C> comparisons = {
      {"GT", [](float a, float b) { return static_cast<int32_t>(a > b); }},
      {"GE", [](float a, float b) { return static_cast<int32_t>(a >= b); }},
      {"LT", [](float a, float b) { return static_cast<int32_t>(a < b); }},
      {"LE", [](float a, float b) { return static_cast<int32_t>(a <= b); }},
      {"EQ", [](float a, float b) { return static_cast<int32_t>(a == b); }},
      {"NE", [](float a, float b) { return static_cast<int32_t>(a != b); }},
  };
  // Infinity plus minus infinity gives NaN, 0.1 and 0.7 have no exact binary form, and 1e30 x 1e30
  // lies beyond the largest float, about 3.4e38.
  const std::vector<std::pair<float, float>> pairs = {{1.5f, 2.25f}, {2.25f, 1.5f}, {3.0f, 3.0f}, {nan, 1.0f},
                                                      {1.0f, nan},   {nan, nan},    {inf, -inf}, {0.1f, 0.7f},
                                                      {-0.0f, 0.0f}, {1e30f, 1e30f}};
  RUN_BINARY(float, float, "FLOAT", "FLOAT", arithmetic, pairs);
  RUN_BINARY(float, int32_t, "FLOAT", "LONG", comparisons, pairs);
}

TEST_F(GeneratedCodeRunTest, FixedArithmeticWorksOnTheScaledInteger) {
  using F = BinaryCase<int32_t, int32_t>;
  // MUL of 1536 and 2304 (1.5 x 2.25) is (3538944 + 512) >> 10 = 3456, which is 3.375. The 64-bit
  // step matters because a x 1024 leaves 32 bits once a reaches 2097152. Shift counts are FIXED
  // too: the whole part is taken and cut to five bits, so 2304 shifts by 2 and -1300 by -2 & 31 =
  // 30. ANDAND and OROR are expected to leave the raw integer 0 or 1.
  const std::vector<F> fixedResults = {
      {"ADD", [](int32_t a, int32_t b) { return a + b; }},
      {"SUB", [](int32_t a, int32_t b) { return a - b; }},
      // The product rounded to the nearest 1/1024, halves up.
      {"MUL", [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t(a) * b + 512) >> 10); }},
      {"DIV", [](int32_t a, int32_t b) { return static_cast<int32_t>(int64_t(a) * 1024 / b); }},
      {"MOD", [](int32_t a, int32_t b) { return a % b; }},
      {"AND", [](int32_t a, int32_t b) { return a & b; }},
      {"OR", [](int32_t a, int32_t b) { return a | b; }},
      {"XOR", [](int32_t a, int32_t b) { return a ^ b; }},
      {"RIGHT", [](int32_t a, int32_t b) { return a >> ((b >> 10) & 31); }},
      {"LEFT", [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << ((b >> 10) & 31)); }},
      {"ANDAND", [](int32_t a, int32_t b) { return static_cast<int32_t>(a && b); }},
      {"OROR", [](int32_t a, int32_t b) { return static_cast<int32_t>(a || b); }},
  };
  // FIXED operands with a LONG result. Shifts and bit operations work on the scaled integers first
  // and drop the fraction last: 1536 shifted left by 2304 is 6144, then 6144 >> 10 = 6, that is
  // 1.5 x 4. Comparisons and logical operations already yield 0 or 1 and are not scaled.
  const std::vector<F> longResults = {
      {"RIGHT", [](int32_t a, int32_t b) { return (a >> ((b >> 10) & 31)) >> 10; }},
      {"LEFT", [](int32_t a, int32_t b) {
         return static_cast<int32_t>(static_cast<uint32_t>(a) << ((b >> 10) & 31)) >> 10;
       }},
      {"AND", [](int32_t a, int32_t b) { return (a & b) >> 10; }},
      {"OR", [](int32_t a, int32_t b) { return (a | b) >> 10; }},
      {"XOR", [](int32_t a, int32_t b) { return (a ^ b) >> 10; }},
      {"GT", [](int32_t a, int32_t b) { return static_cast<int32_t>(a > b); }},
      {"LE", [](int32_t a, int32_t b) { return static_cast<int32_t>(a <= b); }},
      {"EQ", [](int32_t a, int32_t b) { return static_cast<int32_t>(a == b); }},
      {"ANDAND", [](int32_t a, int32_t b) { return static_cast<int32_t>(a && b); }},
  };
  // 1.5 and 2.25, -3.5 and 0.75, 100 and 3, 2 and 1 ...
  const std::vector<std::pair<int32_t, int32_t>> pairs = {
      {1536, 2304}, {-3584, 768}, {102400, 3072}, {2048, 1024}, {5, 7}, {-1, 1024}, {700, -1300}, {0, 2048}};
  RUN_BINARY(int32_t, int32_t, "FIXED", "FIXED", fixedResults, pairs);
  RUN_BINARY(int32_t, int32_t, "FIXED", "LONG", longResults, pairs);
}

// --- Unary operations and steps in place -------------------------------------

TEST_F(GeneratedCodeRunTest, NegationNotAndBitwiseNot) {
  // Operand and result occupy 32 bits in all of these cases, pointer included, so a single C
  // function type can call every one of them. DOUBLE and FLOAT are passed differently and are
  // checked after the loop.
  struct Case {
    const char* op;
    const char* from;
    const char* to;
    std::function<int32_t(int32_t)> reference;
  };
  // BITNOT from FIXED to LONG complements before it drops the fraction: ~1536 is -1537, and -1537
  // >> 10 is -2. Dropping the fraction first would also change the meaning of the low ten bits.
  const Case cases[] = {
      {"NEG", "LONG", "LONG", [](int32_t a) { return -a; }},
      {"NOT", "LONG", "LONG", [](int32_t a) { return static_cast<int32_t>(!a); }},
      {"BITNOT", "LONG", "LONG", [](int32_t a) { return ~a; }},
      {"NEG", "FIXED", "FIXED", [](int32_t a) { return -a; }},
      {"NOT", "FIXED", "LONG", [](int32_t a) { return static_cast<int32_t>(!a); }},
      {"BITNOT", "FIXED", "FIXED", [](int32_t a) { return ~a; }},
      {"BITNOT", "FIXED", "LONG", [](int32_t a) { return ~a >> 10; }},
      {"NOT", "POINTER(CHAR)", "LONG", [](int32_t a) { return static_cast<int32_t>(!a); }},
  };
  for (const Case& c : cases) {
    GeneratedScript& s = build(oneFunction(c.to, {c.from}, {std::string("@r;") + c.to}),
                               body({std::string(c.op) + ";@a;;@r", "SETRETV;;;@r"}));
    if (!place(s)) continue;
    auto f = s.function<int32_t (*)(int32_t)>("f");
    // The smallest 32-bit integer must stay out of this list, because negating it overflows and
    // the C reference would be undefined.
    for (int32_t a : {0, 1, -1, 1536, -70000, 0x7FFF0000}) EXPECT_EQ(f(a), c.reference(a)) << c.op << " " << c.from << " " << a;
  }
  GeneratedScript& d = build(oneFunction("DOUBLE", {"DOUBLE"}, {"@r;DOUBLE"}), body({"NEG;@a;;@r", "SETRETV;;;@r"}));
  GeneratedScript& fl = build(oneFunction("FLOAT", {"FLOAT"}, {"@r;FLOAT"}), body({"NEG;@a;;@r", "SETRETV;;;@r"}));
  ASSERT_TRUE(place(d) && place(fl));
  // Zero of both signs is included because a negation written as 0 - x turns 0.0 into 0.0 instead
  // of -0.0. The two compare equal, so the sign bit is compared as well.
  for (double v : {2.5, -0.0, 0.0, kInf}) {
    const double negated = -v;
    EXPECT_EQ(std::signbit(d.function<double (*)(double)>("f")(v)), std::signbit(negated));
    EXPECT_EQ(d.function<double (*)(double)>("f")(v), negated);
    EXPECT_EQ(fl.function<float (*)(float)>("f")(static_cast<float>(v)), -static_cast<float>(v));
  }
}

TEST_F(GeneratedCodeRunTest, IncrementAndDecrementInPlace) {
  // The operand stands in the last field, the place of the result, so the step changes the
  // parameter itself, which is then returned.
  for (const char* op : {"INC", "DEC"}) {
    const bool inc = op[0] == 'I';
    GeneratedScript& l = build(oneFunction("LONG", {"LONG"}), body({std::string(op) + ";;;@a", "SETRETV;;;@a"}));
    GeneratedScript& x = build(oneFunction("FIXED", {"FIXED"}), body({std::string(op) + ";;;@a", "SETRETV;;;@a"}));
    GeneratedScript& d = build(oneFunction("DOUBLE", {"DOUBLE"}), body({std::string(op) + ";;;@a", "SETRETV;;;@a"}));
    GeneratedScript& f = build(oneFunction("FLOAT", {"FLOAT"}), body({std::string(op) + ";;;@a", "SETRETV;;;@a"}));
    // Pointers have their own step operations, P_INC and P_DEC, which must move by the size of the
    // element: 8 bytes for a DOUBLE.
    GeneratedScript& p = build(oneFunction("POINTER(DOUBLE)", {"POINTER(DOUBLE)"}),
                               body({std::string("P_") + op + ";;;@a", "SETRETV;;;@a"}));
    ASSERT_TRUE(place(l) && place(x) && place(d) && place(f) && place(p));
    // The FIXED input carries a fraction of 3/1024 that has to survive the step. For 41 the input
    // is 41987 and INC must give 43011, 1024 more.
    for (int32_t v : {0, 41, -1}) {
      int32_t expected = v;
      inc ? ++expected : --expected;
      EXPECT_EQ(l.function<int32_t (*)(int32_t)>("f")(v), expected) << op;
      // FIXED steps by one whole unit.
      EXPECT_EQ(x.function<int32_t (*)(int32_t)>("f")(v * 1024 + 3), expected * 1024 + 3) << op;
    }
    // Neighbouring doubles near 1e16 are 2 apart, so a step of one is rounded away and the value
    // must come back unchanged. Expected values come from C's own ++ and --, which round in the
    // same way.
    for (double v : {0.5, -1.0, 1e16}) {
      double expected = v;
      inc ? ++expected : --expected;
      EXPECT_EQ(d.function<double (*)(double)>("f")(v), expected) << op;
      float fexpected = static_cast<float>(v);
      inc ? ++fexpected : --fexpected;
      EXPECT_EQ(f.function<float (*)(float)>("f")(static_cast<float>(v)), fexpected) << op;
    }
    // Starting at the third element keeps both the incremented and the decremented pointer inside
    // the array.
    double values[4] = {};
    double* expected = values + 2;
    inc ? ++expected : --expected;
    EXPECT_EQ(p.function<double* (*)(double*)>("f")(values + 2), expected) << op;
  }
}

// --- Conversions ---------------------------------------------------------------

struct CharT {
  using C = uint8_t;
  // Script word of the type, used to build symbol lines and failure messages. C is the type that
  // carries its value across the call, and inputs lists the values converted from it.
  static constexpr const char* word = "CHAR";
  // 200 and 255 have the top bit set and so tell widening with zeros from sign extension: 200 must
  // become the LONG 200, not -56.
  static std::vector<C> inputs() { return {0, 65, 200, 255}; }
};
struct ShortT {
  using C = uint16_t;
  static constexpr const char* word = "SHORT";
  // 40000 and 65535 lie above 32767, so sign extension would make them negative.
  static std::vector<C> inputs() { return {0, 300, 40000, 65535}; }
};
struct LongT {
  using C = int32_t;
  static constexpr const char* word = "LONG";
  // Some values do not fit the narrow targets and must lose their high bits: 70000 becomes the
  // SHORT 4464 and -5 the CHAR 251. Times 1024, -2000000 is -2048000000, which still fits in 32
  // bits for FIXED.
  static std::vector<C> inputs() { return {0, 65, 200, -5, 70000, -2000000}; }
};
struct FixedT {
  using C = int32_t;
  static constexpr const char* word = "FIXED";
  // 0, 1, 1.5, -0.5, 200.1, -3.001
  static std::vector<C> inputs() { return {0, 1024, 1536, -512, 204900, -3073}; }
};
struct FloatT {
  using C = float;
  static constexpr const char* word = "FLOAT";
  static std::vector<C> inputs() { return {0.0f, 65.9f, 200.5f, 1.5f, 0.2f, -2.7f, 1e7f}; }
};
struct DoubleT {
  using C = double;
  static constexpr const char* word = "DOUBLE";
  // 2.5 / 1024 scales to exactly 2.5 and shows how halves are rounded on the way to FIXED: to the
  // even 2. -0.5 truncates to 0 and so is valid even for unsigned targets, while 1e9 + 0.9 fits
  // LONG but is skipped for FIXED.
  static std::vector<C> inputs() { return {0.0, 65.9, 200.5, 1.5, 0.2, -2.7, 1e9 + 0.9, 2.5 / 1024, -0.5}; }
};
struct PointerT {
  using C = uint32_t;
  static constexpr const char* word = "POINTER(CHAR)";
  static std::vector<C> inputs() { return {0, 65, 4096, 0x12345678}; }
};

template <class T>
constexpr bool isReal = std::is_floating_point_v<typename T::C>;

// Whether C defines the conversion of x (a real) to the integer type To.
template <class To>
bool inRange(double x) {
  // The lower bound is -1, exclusive, because truncation comes first: -0.5 becomes 0 and is
  // defined, -2.7 becomes -2 and is not.
  if constexpr (std::is_same_v<To, CharT>) return x > -1 && x < 256;
  if constexpr (std::is_same_v<To, ShortT>) return x > -1 && x < 65536;
  // The range stops at 2147483648, half of what uint32_t could hold, so the values tested also fit
  // a signed 32-bit integer.
  if constexpr (std::is_same_v<To, PointerT>) return x > -1 && x < 2147483648.0;
  if constexpr (std::is_same_v<To, LongT>) return x > -2147483649.0 && x < 2147483648.0;
  // 2097152 x 1024 is 2 to the power 31, the first scaled value that no longer fits.
  if constexpr (std::is_same_v<To, FixedT>) return std::fabs(x) < 2097152.0;
  return true;
}

// The conversion in C. CHAR and SHORT are unsigned (widened with zeros);
// FIXED is value x 1024, rounded to nearest from a real, shifted from and to
// the integer types, copied as it is to and from a pointer.
template <class From, class To>
typename To::C reference(typename From::C x) {
  using R = typename To::C;
  if constexpr (std::is_same_v<To, FixedT>) {
    // nearbyint follows the current rounding mode, which by default takes halves to the even
    // neighbour.
    if constexpr (isReal<From>) return static_cast<R>(std::nearbyint(static_cast<double>(x) * 1024.0));
    if constexpr (std::is_same_v<From, PointerT> || std::is_same_v<From, FixedT>) return static_cast<R>(x);
    // The shift is done unsigned so that negative values are defined: -5 becomes -5120. CHAR and
    // SHORT are unsigned types and widen with zeros first.
    return static_cast<R>(static_cast<uint32_t>(x) << 10);
  }
  if constexpr (std::is_same_v<From, FixedT>) {
    if constexpr (std::is_same_v<To, DoubleT>) return x / 1024.0;
    if constexpr (std::is_same_v<To, FloatT>) return static_cast<float>(x / 1024.0);
    if constexpr (std::is_same_v<To, PointerT>) return static_cast<R>(x);
    // The shift rounds down, unlike the truncation from a real: FIXED -512 (-0.5) becomes -1 and
    // -3073 becomes -4. Narrow targets then keep the low bits.
    return static_cast<R>(x >> 10);
  }
  // A pointer is read as a signed 32-bit integer on its way to a real, so 0x80000000 would become
  // -2147483648.0 rather than a positive value.
  if constexpr (std::is_same_v<From, PointerT> && isReal<To>) return static_cast<R>(static_cast<int32_t>(x));
  return static_cast<R>(x);
}

template <class From, class To>
void checkConversion(GeneratedCodeRunTest* test, GeneratedScript& s) {
  (void)test;
  auto f = s.function<typename To::C (*)(typename From::C)>("f");
  for (typename From::C x : From::inputs()) {
    // Integer sources need no such filter, since narrowing them keeps the low bits. Reals outside
    // the target's range have no defined C result to compare with.
    if constexpr (isReal<From>) {
      if (!inRange<To>(x)) continue;
    }
    // The parentheses around the reference call keep the comma of its template arguments from
    // splitting the macro arguments. The unary plus promotes uint8_t to int, so a failure prints a
    // number and not a character.
    EXPECT_EQ(f(x), (reference<From, To>(x))) << From::word << " -> " << To::word << " of " << +x;
  }
}

// Carries a list of types as an ordinary argument, from which the helpers below deduce their
// parameter packs.
template <class... T>
struct TypeList {};
using AllTypes = TypeList<CharT, ShortT, LongT, FixedT, FloatT, DoubleT, PointerT>;

// Converts one source type to each type of the list. From is given explicitly and To is deduced
// from the unnamed last argument.
template <class From, class... To>
void forTargets(GeneratedCodeRunTest* test, std::vector<std::unique_ptr<GeneratedScript>>& scripts, int& count,
                TypeList<To...>) {
  // The argument is a tag whose type selects the target. A failing ASSERT returns from this lambda
  // alone, so one broken pair does not stop the remaining ones.
  auto one = [&](auto target) {
    using T = decltype(target);
    scripts.emplace_back(new GeneratedScript);
    GeneratedScript& s = *scripts.back();
    const std::string to = T::word;
    ASSERT_TRUE(s.generate(oneFunction(to, {From::word}, {"@r;" + to}), body({"CONV;@a;;@r", "SETRETV;;;@r"})))
        << From::word << " -> " << to;
    ASSERT_TRUE(s.place());
    checkConversion<From, T>(test, s);
    // Reached once the pair has been generated, placed and checked. A pair that cannot be
    // generated or placed leaves the total short.
    ++count;
  };
  (one(To{}), ...);
}

// Outer half of the cross product: expands over the sources and runs the full list of targets for
// each.
template <class... From>
void forSources(GeneratedCodeRunTest* test, std::vector<std::unique_ptr<GeneratedScript>>& scripts, int& count,
                TypeList<From...>) {
  (forTargets<From>(test, scripts, count, AllTypes{}), ...);
}

TEST_F(GeneratedCodeRunTest, EveryConversionBetweenTheScalarTypes) {
  int count = 0;
  forSources(this, scripts, count, AllTypes{});
  // Seven sources times seven targets, a type to itself included. The number has to follow
  // AllTypes when a type is added.
  EXPECT_EQ(count, 49);
}

// Written-out results that do not rest on the reference function: -2.7 must become -2, where
// rounding down would give -3, and 1.5 x 1024 is 1536.
TEST_F(GeneratedCodeRunTest, RealToIntegerTruncatesAndRealToFixedRounds) {
  GeneratedScript& toLong = build(oneFunction("LONG", {"DOUBLE"}, {"@r;LONG"}), body({"CONV;@a;;@r", "SETRETV;;;@r"}));
  GeneratedScript& toFixed = build(oneFunction("FIXED", {"DOUBLE"}, {"@r;FIXED"}), body({"CONV;@a;;@r", "SETRETV;;;@r"}));
  ASSERT_TRUE(place(toLong) && place(toFixed));
  const double negative = -2.7;
  EXPECT_EQ(toLong.function<int32_t (*)(double)>("f")(negative), static_cast<int32_t>(negative));
  EXPECT_EQ(toLong.function<int32_t (*)(double)>("f")(negative), -2);
  EXPECT_EQ(toFixed.function<int32_t (*)(double)>("f")(1.5), 1536);
}

// --- Pointers, arrays and structs -------------------------------------------------

TEST_F(GeneratedCodeRunTest, LoopOverAnArrayThroughPointers) {
  // long arr[5] = {1,2,3,4,5}; long *gp = arr;
  // long f(long n) { long s = 0; for (long i = 0; i < n; i++) s += arr[i]; *arr = s; return s + *gp; }
  const std::vector<std::string> symbols = oneFunction(
      "LONG", {"LONG"},
      {"@i;LONG", "@s;LONG", "@p;POINTER(LONG)", "@q;POINTER(LONG)", "@v;LONG", "@c;LONG", "@g;LONG"},
      {"arr;ARRAY(LONG);1,20,300,4000,50000;5", "gp;POINTER(LONG);ADDROF:arr"},
      {"@const_0;LONG;0"});
  // The jump at 5 enters the loop at its test, so n = 0 runs the body zero times. P_ADD scales the
  // index by the element size. The store at 12 must come before the load at 13: gp points to the
  // same element, so the load sees the new sum and the result is twice the sum.
  const std::vector<std::string> code = body({
      "EQU;@const_0;;@s",         // 2
      "EQU;@const_0;;@i",         // 3
      "CONV;arr;;@p",             // 4
      "GOTO;;;00010",             // 5
      "P_ADD;@p;@i;@q",           // 6
      "GETPVALUE;@q;;@v",         // 7
      "ADD;@s;@v;@s",             // 8
      "INC;;;@i",                 // 9
      "LT;@i;@a;@c",              // 10
      "TRUEGOTO;@c;;00006",       // 11
      "SETPVALUE;@s;;@p",         // 12
      "GETPVALUE;gp;;@g",         // 13
      "ADD;@s;@g;@s",             // 14
      "SETRETV;;;@s",             // 15
  });
  GeneratedScript& s = build(symbols, code);
  ASSERT_TRUE(place(s));
  // The data block starts at an odd offset: the array's first element is read as bytes.
  const uint8_t* arr = s.data() + s.machine.m_SymbolMap.findSymbol("arr")->dwOffset;
  const auto first = [arr] {
    int32_t v;
    memcpy(&v, arr, sizeof v);
    return v;
  };
  // Mirrors the script's array, which keeps its first element from call to call, so the order of n
  // matters. n = 0 stores 0; n = 1 then sums to 0; n = 3 gives 0 + 20 + 300 = 320 and returns 640;
  // n = 5 starts from 320, sums to 54640 and returns 109280.
  int32_t reference[5] = {1, 20, 300, 4000, 50000};
  auto f = s.function<int32_t (*)(int32_t)>("f");
  for (int32_t n : {0, 1, 3, 5}) {
    int32_t sum = 0;
    for (int32_t i = 0; i < n; i++) sum += reference[i];
    *reference = sum;
    const int32_t expected = sum + *reference;
    EXPECT_EQ(f(n), expected) << n;
    EXPECT_EQ(first(), reference[0]);
  }
}

TEST_F(GeneratedCodeRunTest, LoadsAndStoresThroughPointersOfEveryWidth) {
  // T f(T* p, T v) { T old = *p; *p = v; return old; }
  for (const char* type : {"CHAR", "SHORT", "LONG", "FIXED", "FLOAT", "DOUBLE"}) {
    const std::string t = type;
    // The old value is loaded before the new one is stored through the same pointer; the other
    // order would return the new value.
    GeneratedScript& s = build(oneFunction(t, {"POINTER(" + t + ")", t}, {"@r;" + t}),
                               body({"GETPVALUE;@a;;@r", "SETPVALUE;@b;;@a", "SETRETV;;;@r"}));
    ASSERT_TRUE(place(s));
    if (t == "CHAR") {
      // The bytes on either side are guards: a store wider than one byte would change 0xBB. The
      // old value 200 also has its top bit set, so a sign-extended result would show.
      uint8_t cell[3] = {0xAA, 200, 0xBB};
      EXPECT_EQ(s.function<uint8_t (*)(uint8_t*, uint8_t)>("f")(cell + 1, 7), 200);
      EXPECT_EQ(cell[0], 0xAA);
      EXPECT_EQ(cell[1], 7);
      EXPECT_EQ(cell[2], 0xBB);
    } else if (t == "SHORT") {
      uint16_t cell[3] = {0xAAAA, 40000, 0xBBBB};
      EXPECT_EQ(s.function<uint16_t (*)(uint16_t*, uint16_t)>("f")(cell + 1, 9), 40000);
      EXPECT_EQ(cell[0], 0xAAAA);
      EXPECT_EQ(cell[1], 9);
      EXPECT_EQ(cell[2], 0xBBBB);
    } else if (t == "FLOAT") {
      float cell = 2.5f;
      EXPECT_EQ(s.function<float (*)(float*, float)>("f")(&cell, -1.25f), 2.5f);
      EXPECT_EQ(cell, -1.25f);
    } else if (t == "DOUBLE") {
      double cell = 1e300;
      EXPECT_EQ(s.function<double (*)(double*, double)>("f")(&cell, 0.1), 1e300);
      EXPECT_EQ(cell, 0.1);
    } else {
      // LONG and FIXED share this branch, because a FIXED moves through memory as its raw 32-bit
      // integer.
      int32_t cell = -123456;
      EXPECT_EQ(s.function<int32_t (*)(int32_t*, int32_t)>("f")(&cell, 77), -123456);
      EXPECT_EQ(cell, 77);
    }
  }
}

#pragma pack(push, 1)
// Must match the script's STRUCT@1 byte for byte. Without padding a is at 0, b at 4 and c at 12,
// and the total is 4 + 8 + 1 = 13 bytes.
struct Packed {
  int32_t a;
  double b;
  uint8_t c;
};
#pragma pack(pop)
static_assert(sizeof(Packed) == 13);

TEST_F(GeneratedCodeRunTest, StructsAreCopiedWhole) {
  // double f(struct S* p) { struct S s = *p; p->b = 0; return s.b; }  with
  // s.b reached through its address plus the member offset.
  std::vector<std::string> symbols = oneFunction(
      "DOUBLE", {"POINTER(STRUCT@1)"}, {"@s;STRUCT@1", "@q;POINTER(DOUBLE)", "@r;DOUBLE", "@pb;POINTER(DOUBLE)"}, {},
      {"@const_off;LONG;OFFSET:STRUCT@1:b", "@const_zero;DOUBLE;0"});
  // Adds the struct layout as the second line of the table; the constant @const_off takes the
  // offset of b from it.
  symbols.insert(symbols.begin() + 1, "STRUCT@1:a;LONG|b;DOUBLE|c;CHAR");
  // The order shows that the copy is a real one: *p is copied to @s, then b is cleared in the
  // original, and only then is b read from @s. A shared or partial copy would not return the old
  // value. The offset is in bytes, so it is added with ADD, not with P_ADD, which scales by the
  // element size.
  GeneratedScript& s = build(symbols, body({"GETPVALUE;@a;;@s", "EQU;@a;;@pb", "ADD;@pb;@const_off;@pb",
                                            "SETPVALUE;@const_zero;;@pb", "GETADDR;@s;;@q", "ADD;@q;@const_off;@q",
                                            "GETPVALUE;@q;;@r", "SETRETV;;;@r"}));
  ASSERT_TRUE(place(s));
  Packed value = {7, 3.75, 9};
  // The call changes value, so the expected members are taken from a copy made beforehand. Members
  // a and c must come back untouched, which catches a store of the wrong width or place.
  const Packed copy = value;
  EXPECT_EQ(s.function<double (*)(Packed*)>("f")(&value), copy.b);
  EXPECT_EQ(value.b, 0.0);
  EXPECT_EQ(value.a, copy.a);
  EXPECT_EQ(value.c, copy.c);
}

// --- Calls -------------------------------------------------------------------------

double scaleByThree(double x) { return x * 3; }
// With stdcall the function removes its own arguments from the stack. Its symbol line must also
// say stdcall, or the caller would adjust the stack a second time.
int32_t __attribute__((stdcall)) difference(int32_t a, int32_t b) { return a - b; }
// C counterpart of the script function g; it has to change together with the quadruples of g.
double g_reference(int32_t a, double b, uint8_t c) { return a * b + c; }

TEST_F(GeneratedCodeRunTest, CallsBetweenScriptFunctionsAndToHostFunctions) {
  // double __stdcall g(long a, double b, char c) { return a * b + c; }
  // double main(long x) { double r = scaleByThree(g(x, 2.5, 3)); return r + difference(x, 1); }
  const std::vector<std::string> symbols = symbolTable(
      {"g;POINTER;0;Function,stdcall,DOUBLE,LONG,DOUBLE,CHAR", "main;POINTER;0;Function,cdecl,DOUBLE,LONG"},
      {"scaleByThree;POINTER;0;Function,cdecl,DOUBLE,DOUBLE", "difference;POINTER;0;Function,stdcall,LONG,LONG,LONG"},
      {"@const_1;DOUBLE;2.5", "@const_2;CHAR;3", "@const_3;LONG;1"},
      {{"#g", "@a;LONG", "@b;DOUBLE", "@c;CHAR", "##Dynamic", "@t1;DOUBLE", "@t2;DOUBLE", "@t3;DOUBLE", "@t4;DOUBLE"},
       {"#main", "@x;LONG", "##Dynamic", "@r;DOUBLE", "@k;LONG", "@t;DOUBLE"}});
  // Arguments are pushed from right to left, and each result is fetched with GETRETV right after
  // its call. LOCALCALL names the script function and the position of its BeginFunction, here 1,
  // while CALL goes to a function bound by the host. Positions run through both functions.
  const std::vector<std::string> code = {
      "BeginFunction;;;g",          // 1
      "CONV;@a;;@t1",               // 2
      "MUL;@t1;@b;@t2",             // 3
      "CONV;@c;;@t3",               // 4
      "ADD;@t2;@t3;@t4",            // 5
      "SETRETV;;;@t4",              // 6
      "GOTO;;;00008",               // 7
      "EndFunction;;;g",            // 8
      "BeginFunction;;;main",       // 9
      "PUSH;;;@const_2",            // 10
      "PUSH;;;@const_1",            // 11
      "PUSH;;;@x",                  // 12
      "LOCALCALL;g;;00001",         // 13
      "GETRETV;;;@r",               // 14
      "PUSH;;;@r",                  // 15
      "CALL;scaleByThree;;",        // 16
      "GETRETV;;;@r",               // 17
      "PUSH;;;@const_3",            // 18
      "PUSH;;;@x",                  // 19
      "CALL;difference;;",          // 20
      "GETRETV;;;@k",               // 21
      "CONV;@k;;@t",                // 22
      "ADD;@r;@t;@r",               // 23
      "SETRETV;;;@r",               // 24
      "EndFunction;;;main",         // 25
  };
  GeneratedScript& s = build(symbols, code);
  // Host functions are bound under their symbol names before the script is placed; the other tests
  // with host calls keep the same order.
  s.bind("scaleByThree", reinterpret_cast<void*>(&scaleByThree));
  s.bind("difference", reinterpret_cast<void*>(&difference));
  ASSERT_TRUE(place(s));
  auto main = s.function<double (*)(int32_t)>("main");
  // The pointer type must carry stdcall as well, since g removes its own arguments when it is
  // called straight from C.
  auto g = s.function<double(__attribute__((stdcall)) *)(int32_t, double, uint8_t)>("g");
  // For x = 4, g gives 4 x 2.5 + 3 = 13, three times that is 39, and difference(4, 1) adds 3, so
  // main returns 42.
  for (int32_t x : {0, 4, -9, 1000}) {
    EXPECT_EQ(main(x), scaleByThree(g_reference(x, 2.5, 3)) + difference(x, 1)) << x;
    EXPECT_EQ(g(x, -0.5, 250), g_reference(x, -0.5, 250)) << x;
  }
}

// f(p1, ..., pn) = p1 + p2 + ... + pn over n DOUBLE parameters (0 returns 0.5).
std::vector<std::string> sumOfDoubles(size_t n, std::vector<std::string>& code) {
  // Returns the symbols and replaces the contents of code with the matching quadruples; the two
  // belong together and must be used as a pair.
  std::string signature = "f;POINTER;0;Function,cdecl,DOUBLE";
  std::vector<std::string> block = {"#f"};
  for (size_t i = 1; i <= n; ++i) {
    signature += ",DOUBLE";
    block.push_back("@p" + std::to_string(i) + ";DOUBLE");
  }
  block.insert(block.end(), {"##Dynamic", "@r;DOUBLE"});
  // Without parameters there is no @p1 to start from, so the constant 0.5 is loaded. Otherwise @p1
  // is the starting value and the additions begin at @p2.
  code = {"BeginFunction;;;f", n == 0 ? "EQU;@const_1;;@r" : "EQU;@p1;;@r"};
  for (size_t i = 2; i <= n; ++i) code.push_back("ADD;@r;@p" + std::to_string(i) + ";@r");
  code.insert(code.end(), {"SETRETV;;;@r", "EndFunction;;;f"});
  return symbolTable({signature}, {}, {"@const_1;DOUBLE;0.5"}, {block});
}

// Builds the function type from the index pack, one double per index. Two indices give double
// (*)(double, double), called with values[0] and values[1].
template <size_t... I>
double callWithDoubles(GeneratedScript& s, const double* values, std::index_sequence<I...>) {
  return s.function<double (*)(decltype((void)I, 0.0)...)>("f")(values[I]...);
}

TEST_F(GeneratedCodeRunTest, ParametersOfEverySizeReachTheFrame) {
  // 0 to 72 bytes of parameters: up to 64 they are moved one at a time, beyond
  // by the string copy; every value must arrive in its place.
  const double values[] = {1.25, -2.5, 3.75, 1e6, -0.125, 7.5, 1.0 / 1024, -3e5, 96.25};
  // The count is part of the argument's type, because the number of arguments in a C call must be
  // known at compile time.
  const auto check = [&](auto sequence) {
    const size_t n = sequence.size();
    std::vector<std::string> code;
    // build takes code by reference and reads it after sumOfDoubles has filled it, so the order in
    // which the two arguments are evaluated does not matter.
    GeneratedScript& s = build(sumOfDoubles(n, code), code);
    if (!place(s)) return;
    double expected = n == 0 ? 0.5 : values[0];
    // Adds from left to right like the generated code; a different order could round differently.
    for (size_t i = 1; i < n; ++i) expected += values[i];
    EXPECT_EQ(callWithDoubles(s, values, sequence), expected) << n << " parameters";
  };
  check(std::make_index_sequence<0>{});
  check(std::make_index_sequence<1>{});
  check(std::make_index_sequence<2>{});
  check(std::make_index_sequence<3>{});
  check(std::make_index_sequence<7>{});
  // 8 x 8 = 64 bytes is the last size moved one at a time, and the 72 bytes of the next check are
  // the first to use the string copy.
  check(std::make_index_sequence<8>{});
  check(std::make_index_sequence<9>{});
}

// Both records start at -1, which neither expected value equals, so a missing announcement is
// noticed.
int32_t lastSignature = -1;
int32_t lastCount = -1;
int32_t paraNumberHook(int32_t signature, int32_t count) {
  lastSignature = signature;
  lastCount = count;
  return count;
}
// Reads its extra arguments as double and int, the types C promotes them to, so the script must
// push the CHAR widened to a full int. For 5, 1.25 and 200 the result is 5 + 12 + 200 = 217.
int32_t variadicSum(int32_t first, ...) {
  va_list args;
  va_start(args, first);
  const double second = va_arg(args, double);
  const int third = va_arg(args, int);
  va_end(args);
  return first + static_cast<int32_t>(second * 10) + third;
}

TEST_F(GeneratedCodeRunTest, VariadicHostCallsAreAnnouncedWithTheirSignature) {
  // long f(long a, double b, char c) { return variadicSum(a, b, c); }
  const std::vector<std::string> symbols =
      oneFunction("LONG", {"LONG", "DOUBLE", "CHAR"}, {"@r;LONG"},
                  {"paraNumber;POINTER;0;Function,cdecl,LONG,LONG,LONG", "variadicSum;POINTER;0;Function,cdecl,LONG,LONG,..."});
  GeneratedScript& s =
      build(symbols, body({"PUSH;;;@c", "PUSH;;;@b", "PUSH;;;@a", "CALL;variadicSum;;", "GETRETV;;;@r", "SETRETV;;;@r"}));
  s.bind("paraNumber", reinterpret_cast<void*>(&paraNumberHook));
  s.bind("variadicSum", reinterpret_cast<void*>(&variadicSum));
  ASSERT_TRUE(place(s));
  auto f = s.function<int32_t (*)(int32_t, double, uint8_t)>("f");
  EXPECT_EQ(f(5, 1.25, 200), variadicSum(5, 1.25, 200));
  // CHAR, DOUBLE, LONG pushed in this order: ((1 x 8) + 6) x 8 + 4.
  EXPECT_EQ(lastSignature, (1 * 8 + 6) * 8 + 4);
  // The signature packs one base-8 digit per argument, the first pushed being the highest: 1 x 64
  // + 6 x 8 + 4 = 116. The count tells how many digits belong to it.
  EXPECT_EQ(lastCount, 3);
}

int32_t compareStringsHook(const char* a, const char* b) {
  // Returns 1 for equal texts, ignoring case over at most 256 characters, and 0 when either
  // pointer is null. That is the reverse of strcmp, where 0 means equal.
  return a && b && strncasecmp(a, b, 256) == 0 ? 1 : 0;
}
void fillText(char* p) { strcpy(p, "abc"); }

TEST_F(GeneratedCodeRunTest, StringComparisonsCompareTheTexts) {
  // long f(char* p) { char buf[8]; fillText(buf);
  //   return (p == "Hello") + 2 * (gp != buf) + 4 * ("Hello" == "hello"); }  with string equality
  const std::vector<std::string> symbols = oneFunction(
      "LONG", {"POINTER(CHAR)"},
      {"@buf;ARRAY(CHAR);;8", "@pb;POINTER(CHAR)", "@e1;LONG", "@e2;LONG", "@e3;LONG", "@r;LONG"},
      {"@const_hello;ARRAY(CHAR);\"Hello\";6", "@const_lower;ARRAY(CHAR);\"hello\";6", "@const_abc;ARRAY(CHAR);\"ABC\";4",
       "gp;POINTER(CHAR);ADDROF:@const_abc", "compareStrings;POINTER;0;Function,cdecl,LONG,POINTER(CHAR),POINTER(CHAR)",
       "fillText;POINTER;0;Function,cdecl,VOID,POINTER(CHAR)"},
      {"@const_2;LONG;2", "@const_4;LONG;4"});
  // EQ and NE on CHAR pointers and arrays are expected to compare through the compareStrings
  // function bound below. The weights 1, 2 and 4 keep the three answers apart: for "HELLO" the
  // first is 1, gp and buf both hold abc in some case so the second is 0, and the third is 1,
  // which makes 5.
  GeneratedScript& s = build(symbols, body({"CONV;@buf;;@pb", "PUSH;;;@pb", "CALL;fillText;;",
                                            "EQ;@a;@const_hello;@e1", "NE;gp;@buf;@e2", "EQ;@const_hello;@const_lower;@e3",
                                            "MUL;@e2;@const_2;@e2", "MUL;@e3;@const_4;@e3", "ADD;@e1;@e2;@r",
                                            "ADD;@r;@e3;@r", "SETRETV;;;@r"}));
  s.bind("compareStrings", reinterpret_cast<void*>(&compareStringsHook));
  s.bind("fillText", reinterpret_cast<void*>(&fillText));
  ASSERT_TRUE(place(s));
  auto f = s.function<int32_t (*)(const char*)>("f");
  char buf[8];
  fillText(buf);
  // The null pointer needs its cast so that all entries have one type. It must compare unequal
  // instead of being read, which leaves the 4 of the two constants.
  for (const char* p : {"hello", "HELLO", "Hello!", "", static_cast<const char*>(nullptr)}) {
    const int32_t expected =
        compareStringsHook(p, "Hello") + 2 * !compareStringsHook("ABC", buf) + 4 * compareStringsHook("Hello", "hello");
    EXPECT_EQ(f(p), expected) << (p ? p : "null");
  }
}

// --- Frames --------------------------------------------------------------------------

TEST_F(GeneratedCodeRunTest, LargeFramesAreReservedPageByPage) {
  // char f(long i, char v) { char big[200000]; big[i] = v; return big[i]; }
  GeneratedScript& s = build(oneFunction("CHAR", {"LONG", "CHAR"}, {"@big;ARRAY(CHAR);;200000", "@p;POINTER(CHAR)", "@r;CHAR"}),
                             body({"CONV;@big;;@p", "P_ADD;@p;@a;@p", "SETPVALUE;@b;;@p", "GETPVALUE;@p;;@r",
                                   "SETRETV;;;@r"}));
  ASSERT_TRUE(place(s));
  auto f = s.function<uint8_t (*)(int32_t, uint8_t)>("f");
  // The 200000 bytes span almost 49 pages of 4096. The indices take the first and last byte and
  // both sides of a 4096-byte step within the array. The value stored follows from the index, for
  // example 185 for 199999.
  for (int32_t i : {0, 4095, 4096, 199999}) EXPECT_EQ(f(i, static_cast<uint8_t>(i * 7)), static_cast<uint8_t>(i * 7));
}

// Leaves non-zero bytes in the stack below the caller.
void __attribute__((noinline)) dirtyTheStack() {
  // volatile keeps the writes from being dropped as unused. Being a separate call that is not
  // inlined, the function leaves its bytes where the frame of the next call will lie.
  volatile uint8_t junk[4096];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xA5;
}

TEST_F(GeneratedCodeRunTest, PragmaZeroClearsTheFrame) {
  // long f(long a) { long x; double y; return x + a + (y == 0); }
  std::vector<std::string> symbols = oneFunction("LONG", {"LONG"}, {"@x;LONG", "@y;DOUBLE", "@z;DOUBLE", "@e;LONG"});
  for (std::string& line : symbols)
    if (line.compare(0, 2, "f;") == 0) line += ";ZERO";  // as the compilation's zero pragma marks it
  // @x, @y and @z are read without having been set. With a cleared frame @x is 0 and @y equals @z,
  // so the sum is 0 + a + 1; leftover 0xA5 bytes in @x would show up in the result.
  GeneratedScript& s = build(symbols,
                             body({"ADD;@x;@a;@x", "EQ;@y;@z;@e", "ADD;@x;@e;@x", "SETRETV;;;@x"}));
  ASSERT_TRUE(place(s));
  auto f = s.function<int32_t (*)(int32_t)>("f");
  for (int32_t a : {0, 5}) {
    // Repeated before each call, because the checks in between use the same stack.
    dirtyTheStack();
    EXPECT_EQ(f(a), a + 1);
  }
}

// Runs as a host function called by the script, so it sees the trace word while the script
// function is still active.
uint32_t traceWordDuringCall() { return compiler::positionTraceWord; }

TEST_F(GeneratedCodeRunTest, PositionTraceWordPointsIntoTheCodeLastEntered) {
  // long f() { return traceWordDuringCall(); }
  CompilerOption(1u << 20);
  GeneratedScript& s = build(oneFunction("LONG", {}, {"@r;LONG"}, {"traceWordDuringCall;POINTER;0;Function,cdecl,LONG"}),
                             body({"CALL;traceWordDuringCall;;", "GETRETV;;;@r", "SETRETV;;;@r"}));
  s.bind("traceWordDuringCall", reinterpret_cast<void*>(&traceWordDuringCall));
  ASSERT_TRUE(place(s));
  auto f = s.function<uint32_t (*)()>("f");
  const uint32_t start = static_cast<uint32_t>(s.functionAddress("f"));
  // The word must hold the entry address of f, not the place of the call, and still hold it inside
  // the host function.
  EXPECT_EQ(f(), start);
  // After the return it holds the return address in the caller.
  const uint32_t end = start + static_cast<uint32_t>(s.machine.m_SymbolMap.codeMap().at("f"));
  // The code of f covers the addresses from start up to but not including end. The return address
  // lies in this test's own code, so the word must be outside that range.
  EXPECT_TRUE(compiler::positionTraceWord < start || compiler::positionTraceWord >= end);
}

}  // namespace
