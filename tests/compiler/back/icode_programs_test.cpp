// Hand-written intermediate-code texts, loaded, linked and run through the
// library's entries (LoadCompiledCode, RegisterApiFunction, LinkImage,
// FindExport). icode_programs/ holds each text beside the C it stands for;
// every expected value is the same computation written here in C++ and
// compiled by g++. FIXED has no C type: its values are the 32-bit integer
// value x 1024, and its reference is written on that integer.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/compiler_library.h"
#include "platform/dynamic_library.h"
#include "recording_host.h"

namespace {

// The programs of icode_programs/, each a .icode text and its .c.
const char* const kPrograms[] = {"integer_arithmetic", "fixed_arithmetic", "double_arithmetic", "conversions",
                                 "loops_and_compares", "script_calls",     "host_calls",        "host_results",
                                 "misaligned_stack",   "library_calls",    "unresolved_call"};

// The text of a program with CR LF line ends, as the front end writes them.
std::string programText(const std::string& name) {
  std::ifstream in(std::string(TAVRO_TEST_SRC_DIR) + "/icode_programs/" + name + ".icode", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string crlf;
  for (char c : buffer.str()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// One loaded image; freed with the object.
class Program {
 public:
  explicit Program(const std::string& name) {
    uint32_t size = 1048576;
    loaded = LoadCompiledCode(programText(name).c_str(), &image, &size) != 0;
  }
  ~Program() { FreeImage(image); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void link() { LinkImage(image); }
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(FindExport(image, name));
  }

  bool loaded = false;
  uint8_t* image = nullptr;
};

class IcodeProgramTest : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownCompiler(); }
  RecordingHost host;
};

TEST_F(IcodeProgramTest, EveryProgramLoadsWithItsPartsBackToBack) {
  for (const char* name : kPrograms) {
    Program p(name);
    ASSERT_TRUE(p.loaded) << name << host.joinedMessages();
    const compiler::CodeImageHeader h = compiler::imageHeader(p.image);
    // Packed: a field compared alone is read by value (+h.x), not bound to a
    // misaligned reference.
    EXPECT_EQ(h.jumpOpcode, 0xE9) << name;
    EXPECT_EQ(+h.dataOffset, 69u) << name;
    const uint32_t parts[][2] = {{h.dataOffset, h.dataSize},
                                 {h.codeOffset, h.codeSize},
                                 {h.importTableOffset, h.importTableSize},
                                 {h.functionRefTableOffset, h.functionRefTableSize},
                                 {h.variableTableOffset, h.variableTableSize},
                                 {h.recordTableOffset, h.recordTableSize},
                                 {h.relocationTableOffset, h.relocationTableSize},
                                 {h.databaseOffset, h.databaseSize}};
    for (size_t i = 1; i < sizeof parts / sizeof parts[0]; ++i)
      EXPECT_EQ(parts[i][0], parts[i - 1][0] + parts[i - 1][1]) << name << " part " << i;
    const char* text = reinterpret_cast<const char*>(p.image + h.databaseOffset);
    EXPECT_EQ(strlen(text) + 1, +h.databaseSize) << name;
    EXPECT_EQ(std::string(text, 6), "<Root>") << name;
  }
  EXPECT_EQ(host.joinedMessages(), "");
}

// --- Arithmetic ------------------------------------------------------------------

int32_t mixReference(int32_t a, int32_t b) {
  int32_t s = a + b;
  int32_t d = a - b;
  int32_t r = s * d / 3 % 1000;
  r = (r ^ (a << 3)) | ((b >> 2) & 255);
  return -r + ~a;
}

TEST_F(IcodeProgramTest, IntegerArithmetic) {
  Program p("integer_arithmetic");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto mix = p.function<int32_t (*)(int32_t, int32_t)>("mix");
  ASSERT_NE(mix, nullptr);
  const int32_t pairs[][2] = {{7, 3}, {-50, 13}, {1000, -999}, {12345, 678}, {0, 0}, {-8, -300}, {40000, 2}};
  for (const auto& ab : pairs) EXPECT_EQ(mix(ab[0], ab[1]), mixReference(ab[0], ab[1])) << ab[0] << ", " << ab[1];
}

int32_t blendReference(int32_t a, int32_t b, int32_t n) {
  const int32_t m = static_cast<int32_t>((int64_t(a) * b + 512) >> 10);
  const int32_t q = static_cast<int32_t>(int64_t(a) * 1024 / b);
  const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(n) << 10);
  return m + q - k + 1536;
}

TEST_F(IcodeProgramTest, FixedArithmetic) {
  Program p("fixed_arithmetic");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto blend = p.function<int32_t (*)(int32_t, int32_t, int32_t)>("blend");
  auto toDouble = p.function<double (*)(int32_t)>("fixedToDouble");
  // 1.5 and 2.25, -3.5 and 0.75, 100 and 3, ...
  const int32_t cases[][3] = {{1536, 2304, 2}, {-3584, 768, -1}, {102400, 3072, 7}, {5, 7, 0}, {700, -1300, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(blend(c[0], c[1], c[2]), blendReference(c[0], c[1], c[2])) << c[0] << ", " << c[1] << ", " << c[2];
    EXPECT_EQ(toDouble(c[0]), c[0] / 1024.0) << c[0];
  }
}

double normReference(double x, double y) {
  double s = x * x + y * y;
  return std::sqrt(s) / (x - y) + std::pow(x, 2.0) - 0.25;
}

TEST_F(IcodeProgramTest, DoubleArithmeticWithBuiltInMathFunctions) {
  Program p("double_arithmetic");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto norm = p.function<double (*)(double, double)>("norm");
  const double pairs[][2] = {{3, 4}, {1.5, -2.25}, {10, 0.5}, {-7, 24}, {1e3, 1e-3}};
  for (const auto& xy : pairs) EXPECT_EQ(norm(xy[0], xy[1]), normReference(xy[0], xy[1])) << xy[0] << ", " << xy[1];
  // Division by zero follows IEEE in both.
  EXPECT_EQ(norm(2, 2), normReference(2, 2));
}

double convertReference(double x) {
  int32_t l = static_cast<int32_t>(x);
  uint8_t c = static_cast<uint8_t>(l);
  uint16_t s = static_cast<uint16_t>(l);
  float f = static_cast<float>(x);
  int32_t q = static_cast<int32_t>(std::nearbyint(x * 1024.0));
  double r = l;
  r = r + c;
  r = r + s;
  r = r + f;
  r = r + q / 1024.0;
  return r;
}

TEST_F(IcodeProgramTest, ConversionsBetweenEveryScalarType) {
  Program p("conversions");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto convert = p.function<double (*)(double)>("convert");
  for (double x : {2.7, -2.7, 300.4, 65537.9, -0.4, 1e6 + 0.3, 0.1, -70000.55})
    EXPECT_EQ(convert(x), convertReference(x)) << x;
}

// --- Control flow and calls --------------------------------------------------------

int32_t countPrimesReference(int32_t n) {
  int32_t count = 0;
  for (int32_t i = 2; i <= n; i++) {
    int32_t prime = 1;
    for (int32_t d = 2; d * d <= i; d++) {
      if (i % d == 0) {
        prime = 0;
        break;
      }
    }
    if (prime) count++;
  }
  return count;
}

int32_t compareAllReference(double x, double y, int32_t a, int32_t b) {
  int32_t r = x < y;
  r |= (x <= y) << 1;
  r |= (x > y) << 2;
  r |= (x >= y) << 3;
  r |= (x == y) << 4;
  r |= (x != y) << 5;
  r |= (a < b) << 6;
  r |= (a >= b) << 7;
  r |= (a != b) << 8;
  return r;
}

TEST_F(IcodeProgramTest, LoopsAndComparisons) {
  Program p("loops_and_compares");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto countPrimes = p.function<int32_t (*)(int32_t)>("countPrimes");
  for (int32_t n : {0, 1, 2, 3, 10, 100, 1000}) EXPECT_EQ(countPrimes(n), countPrimesReference(n)) << n;
  auto compareAll = p.function<int32_t (*)(double, double, int32_t, int32_t)>("compareAll");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double xy[][2] = {{1, 2}, {2, 1}, {3, 3}, {-0.0, 0.0}, {nan, 1}, {1, nan}, {nan, nan}};
  const int32_t ab[][2] = {{1, 2}, {2, 1}, {-5, -5}};
  for (const auto& d : xy)
    for (const auto& i : ab)
      EXPECT_EQ(compareAll(d[0], d[1], i[0], i[1]), compareAllReference(d[0], d[1], i[0], i[1]))
          << d[0] << " " << d[1] << " " << i[0] << " " << i[1];
}

int32_t fibReference(int32_t n) { return n < 2 ? n : fibReference(n - 1) + fibReference(n - 2); }
double weightedReference(double x, int32_t w, uint8_t c) { return x * w + c; }

TEST_F(IcodeProgramTest, CallsBetweenScriptFunctionsRecursiveAndStdcall) {
  Program p("script_calls");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto fib = p.function<int32_t (*)(int32_t)>("fib");
  auto weighted = p.function<double(__attribute__((stdcall)) *)(double, int32_t, uint8_t)>("weighted");
  auto combine = p.function<double (*)(int32_t, double)>("combine");
  for (int32_t n : {0, 1, 2, 10, 20}) EXPECT_EQ(fib(n), fibReference(n)) << n;
  EXPECT_EQ(weighted(2.5, -4, 250), weightedReference(2.5, -4, 250));
  for (int32_t n : {0, 5, 15})
    for (double x : {0.5, -3.25}) EXPECT_EQ(combine(n, x), fibReference(n) + weightedReference(x, n, 7)) << n << " " << x;
}

// --- Host functions ----------------------------------------------------------------

double hostScale(double x, int32_t k) { return x * k; }
int32_t __attribute__((stdcall)) hostDifference(int32_t a, int32_t b) { return a - b; }

// What paraNumber stores for the variadic function called right after it,
// as the engine's does.
int32_t announcedSignature = -1;
int32_t announcedCount = -1;
int32_t paraNumber(int32_t signature, int32_t count) {
  announcedSignature = signature;
  announcedCount = count;
  return count;
}

// Sums its arguments, read in the layout paraNumber announced: three bits per
// argument, the first argument in the lowest bits.
double hostSum(int32_t first, ...) {
  double sum = first;
  va_list args;
  va_start(args, first);
  for (int i = 1; i < announcedCount; ++i) {
    switch ((announcedSignature >> (3 * i)) & 7) {
      case 6:
        sum += va_arg(args, double);
        break;
      case 5: {
        const uint32_t bits = va_arg(args, uint32_t);
        float f;
        memcpy(&f, &bits, 4);
        sum += f;
        break;
      }
      default:
        sum += va_arg(args, int32_t);
    }
  }
  va_end(args);
  return sum;
}

TEST_F(IcodeProgramTest, CdeclStdcallAndVariadicHostFunctions) {
  Program p("host_calls");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  RegisterApiFunction("hostScale", reinterpret_cast<void*>(&hostScale), 0);
  RegisterApiFunction("hostDifference", reinterpret_cast<void*>(&hostDifference), 0);
  RegisterApiFunction("paraNumber", reinterpret_cast<void*>(&paraNumber), 0);
  RegisterApiFunction("hostSum", reinterpret_cast<void*>(&hostSum), 0);
  p.link();
  auto useHost = p.function<double (*)(double, int32_t)>("useHost");
  // Values whose low words are not zero, a subnormal and -0 among them, so
  // that a DOUBLE moved in halves or reordered to or from a host shows.
  for (double x : {1.5, -0.25, 0.1, -1234.5678, 4.9406564584124654e-324, -0.0})
    for (int32_t k : {0, 7, -3}) {
      const double expected = hostScale(x, k) + hostDifference(k, 3) + (k + x + 200 + 0.5f);
      EXPECT_EQ(useHost(x, k), expected) << x << " " << k;
      // LONG first (lowest bits), then DOUBLE, CHAR, FLOAT.
      EXPECT_EQ(announcedSignature, ((5 * 8 + 1) * 8 + 6) * 8 + 4);
      EXPECT_EQ(announcedCount, 4);
    }
  EXPECT_TRUE(host.undefinedNames.empty());
}

// A FLOAT and a DOUBLE result, returned in ST(0) as every host returns them;
// hostEcho counts its calls.
float hostHalf(double x) { return static_cast<float>(x * 0.5); }
int32_t echoCalls = 0;
double hostEcho(double x) {
  ++echoCalls;
  return x;
}

template <class T>
auto bitsOf(T value) {
  std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t> bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The x87 status word and tag word (0xFFFF: every register empty).
struct X87State {
  uint16_t status, tag;
};
X87State x87State() {
  uint16_t environment[14];
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(environment) : : "memory");
  return {environment[2], environment[4]};
}
constexpr uint16_t kStackFault = 0x40, kInvalidOperation = 0x01;

TEST_F(IcodeProgramTest, FloatingResultsOfCallsLeaveTheX87StackAsTheyFoundIt) {
  Program p("host_results");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  RegisterApiFunction("hostHalf", reinterpret_cast<void*>(&hostHalf), 0);
  RegisterApiFunction("hostEcho", reinterpret_cast<void*>(&hostEcho), 0);
  p.link();
  auto halfOf = p.function<float (*)(double)>("halfOf");
  auto dropResults = p.function<double (*)(double, int32_t)>("dropResults");
  double payloadNaN;
  const uint64_t nanBits = 0x7FF80000DEADBEEFull;
  memcpy(&payloadNaN, &nanBits, 8);
  // Low words that are not zero, a subnormal, -0 and a NaN with a payload:
  // every bit must come through. Results dropped by call statements (up to
  // twenty in a loop, more than the eight x87 registers) must be popped, and
  // the jump over a call statement must not pop the empty stack.
  for (double x : {1.5, 0.1, -1234.5678, 4.9406564584124654e-324, -0.0, 3.0e38, payloadNaN}) {
    __asm__ volatile("fnclex");
    EXPECT_EQ(bitsOf(halfOf(x)), bitsOf(hostHalf(x))) << x;
    for (int32_t n : {0, 1, 3, 20}) {
      echoCalls = 0;
      __asm__ volatile("fnclex");
      const double result = dropResults(x, n);
      const X87State state = x87State();
      EXPECT_EQ(bitsOf(result), bitsOf(x)) << x << " " << n;
      EXPECT_EQ(echoCalls, n + (n > 2 ? 1 : 0) + 1) << n;
      EXPECT_EQ(state.status & (kStackFault | kInvalidOperation), 0) << x << " " << n;
      EXPECT_EQ(state.tag, 0xFFFF) << x << " " << n;
    }
  }
  EXPECT_TRUE(host.undefinedNames.empty());
}

// The caller's stack pointer at the call instruction.
extern "C" __attribute__((naked)) int32_t stackAtCall() { __asm__ volatile("leal 4(%esp), %eax\n\tret\n"); }

// Works on 16-byte aligned locals with aligned SSE moves, which fault on a
// misaligned address: it only works when it realigns its own frame.
__attribute__((noinline)) double alignedWork(int32_t x) {
  alignas(16) double values[4];
  for (int i = 0; i < 4; ++i) values[i] = x + i * 0.5;
  // The values stay in the frame, so the loads below are aligned moves from it.
  __asm__ volatile("" : : "r"(values) : "memory");
  const __m128d sum = _mm_add_pd(_mm_load_pd(values), _mm_load_pd(values + 2));
  alignas(16) double out[2];
  _mm_store_pd(out, sum);
  return out[0] + out[1];
}

TEST_F(IcodeProgramTest, HostFunctionWorksWhateverTheStackAlignmentOfTheCall) {
  Program p("misaligned_stack");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  RegisterApiFunction("stackAtCall", reinterpret_cast<void*>(&stackAtCall), 0);
  RegisterApiFunction("alignedWork", reinterpret_cast<void*>(&alignedWork), 0);
  p.link();
  // A global of the image's data block, which starts at an odd offset: read as bytes.
  const void* lastStack = RegisterApiVariable(p.image, "lastStack", nullptr, nullptr, 0, nullptr);
  ASSERT_NE(lastStack, nullptr);
  const auto stackAtLastCall = [lastStack] {
    int32_t v;
    memcpy(&v, lastStack, sizeof v);
    return v;
  };
  std::set<int32_t> residues;
  for (const char* probe : {"probe0", "probe1", "probe2", "probe3"}) {
    auto f = p.function<double (*)(int32_t)>(probe);
    EXPECT_EQ(f(11), alignedWork(11)) << probe;
    // alignedWork is called one pushed argument below that.
    residues.insert((stackAtLastCall() - 4) & 15);
  }
  // The four frames differ by 4 bytes each: three of the calls are misaligned.
  EXPECT_EQ(residues, (std::set<int32_t>{0, 4, 8, 12}));
}

TEST_F(IcodeProgramTest, BuiltInLibraryFunctionsAndPrintfFromScriptCode) {
  Program p("library_calls");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  auto callLibrary = p.function<int32_t (*)(int32_t, double)>("callLibrary");
  const int32_t cosAddress = callLibrary(1, -2.5);
  void* libm = platform::openLibrary("libm.so.6");
  ASSERT_NE(libm, nullptr);
  EXPECT_EQ(cosAddress, static_cast<int32_t>(reinterpret_cast<uintptr_t>(platform::librarySymbol(libm, "cos"))));
  EXPECT_EQ(host.printfTexts, (std::vector<std::string>{"lib 1 2.50"}));
  EXPECT_EQ(host.joinedMessages(), "");
  EXPECT_TRUE(host.undefinedNames.empty());
}

TEST_F(IcodeProgramTest, UnresolvedCallReachesTheErrorStubWhichReturnsZero) {
  host.dropResolver();
  Program p("unresolved_call");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  EXPECT_EQ(host.joinedMessages(), "");
  auto callMissing = p.function<int32_t (*)(int32_t)>("callMissing");
  EXPECT_EQ(callMissing(37), 5);
  EXPECT_EQ(callMissing(-1), 5);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Function Error!", "Function Error!"}));
}

TEST_F(IcodeProgramTest, UnresolvedCallReachesTheHostStandIn) {
  Program p("unresolved_call");
  ASSERT_TRUE(p.loaded) << host.joinedMessages();
  p.link();
  EXPECT_EQ(host.undefinedNames, (std::vector<std::string>{"missingFunction"}));
  EXPECT_EQ(p.function<int32_t (*)(int32_t)>("callMissing")(37), 5);
  EXPECT_EQ(host.joinedMessages(), "");
}

}  // namespace
