// Scripts from source text to a running image, as the engine drives the
// library: CompileScript, LoadCompiledCode, RegisterApiFunction, LinkImage,
// FindExport, call. Each script is also compiled by g++ into this test, and
// the two results must agree: the front end's program fixtures
// (front/programs/*.c, whose main the test calls) and the scripts written
// below with SCRIPT, which keeps one text for both compilers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "compiler/back/compiler_library.h"
#include "recording_host.h"

// The same text as C++ in a namespace and as the script source name##Source.
#define SCRIPT(name, ...)   \
  namespace name {          \
  __VA_ARGS__               \
  }                         \
  const char* const name##Source = #__VA_ARGS__;

#define __stdcall __attribute__((stdcall))

// The program fixtures are scripts, written as the script language's tests
// need them (a dangling else, a fall-through, an unused local): g++'s style
// warnings don't apply to them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-else"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-variable"
namespace arithmetic_program {
#include "front/programs/arithmetic.c"
}
namespace functions_program {
#include "front/programs/functions.c"
}
namespace conditions_program {
#include "front/programs/conditions.c"
}
namespace declarations_program {
#include "front/programs/declarations.c"
}
namespace arrays_program {
#include "front/programs/arrays.c"
}
namespace structures_program {
#include "front/programs/structures.c"
}
namespace loops_program {
#include "front/programs/loops.c"
}
namespace switches_program {
#include "front/programs/switches.c"
}
namespace gotos_program {
#include "front/programs/gotos.c"
}
namespace members_program {
#include "front/programs/members.c"
}
#pragma GCC diagnostic pop

SCRIPT(pricing,
  double hostRate(int days);
  double discount(double price, int days) {
    double r = hostRate(days);
    if (price > 100) return price * (1 - r);
    else if (price > 50) return price - r * 10;
    return price;
  }
  int fib(int n) {
    if (n < 2) return n;
    return fib(n - 1) + fib(n - 2);
  }
  int main() { return fib(12) + (int)discount(120, 3); })

SCRIPT(conventions,
  int __stdcall spread(int a, int b, double w) {
    if (a > b) return (a - b) * w;
    return (b - a) * w;
  }
  double mean3(double a, double b, double c) { return (a + b + c) / 3; }
  double score(int a, int b) {
    int s = spread(a, b, 1.5);
    double m = mean3(a, b, s);
    if (m >= 10 && s != 0) return m * 2;
    return -m;
  })

double pricing::hostRate(int days) { return days * 0.025; }

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCompiler(); }
  void TearDown() override {
    FreeImage(image);
    ShutdownCompiler();
  }

  // Compiles, loads, registers and links; false (with the messages) when a
  // step fails.
  ::testing::AssertionResult build(const std::string& source,
                                   std::initializer_list<std::pair<const char*, const void*>> host = {}) {
    const std::string icode = CompileScript(source.c_str());
    if (icode.empty()) return ::testing::AssertionFailure() << "compile: " << recorder.joinedMessages();
    uint32_t size = 1048576;
    if (!LoadCompiledCode(icode.c_str(), &image, &size))
      return ::testing::AssertionFailure() << "load: " << recorder.joinedMessages();
    for (const auto& [name, address] : host) RegisterApiFunction(name, address, 0);
    LinkImage(image);
    if (!recorder.undefinedNames.empty())
      return ::testing::AssertionFailure() << "undefined: " << recorder.undefinedNames.front();
    return ::testing::AssertionSuccess();
  }
  template <class F>
  F function(const char* name) {
    return reinterpret_cast<F>(FindExport(image, name));
  }

  RecordingHost recorder;
  uint8_t* image = nullptr;
};

struct ProgramCase {
  const char* file;
  int (*reference)();
};

class FrontEndPrograms : public EndToEndTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(FrontEndPrograms, MainReturnsWhatGppComputes) {
  const ProgramCase& c = GetParam();
  ASSERT_TRUE(build(readFile(std::string(TAVRO_TEST_SRC_DIR) + "/front/programs/" + c.file)));
  auto main = function<int (*)()>("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main(), c.reference()) << c.file;
  // The jump at the image's first byte enters main too.
  EXPECT_EQ(reinterpret_cast<int (*)()>(image)(), c.reference()) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Table, FrontEndPrograms,
                         ::testing::Values(ProgramCase{"arithmetic.c", &arithmetic_program::main},
                                           ProgramCase{"functions.c", &functions_program::main},
                                           ProgramCase{"conditions.c", &conditions_program::main},
                                           ProgramCase{"declarations.c", &declarations_program::main},
                                           ProgramCase{"arrays.c", &arrays_program::main},
                                           ProgramCase{"structures.c", &structures_program::main},
                                           ProgramCase{"loops.c", &loops_program::main},
                                           ProgramCase{"switches.c", &switches_program::main},
                                           ProgramCase{"gotos.c", &gotos_program::main},
                                           ProgramCase{"members.c", &members_program::main}));

TEST_F(EndToEndTest, ScriptCallsItsHostFunctionAndRecursesLikeGpp) {
  ASSERT_TRUE(build(pricingSource, {{"hostRate", reinterpret_cast<void*>(&pricing::hostRate)}}));
  EXPECT_EQ(function<int (*)()>("main")(), pricing::main());
  auto discount = function<double (*)(double, int)>("discount");
  for (double price : {20.0, 60.0, 100.0, 250.5})
    for (int days : {0, 4, 40}) EXPECT_EQ(discount(price, days), pricing::discount(price, days)) << price << " " << days;
  auto fib = function<int (*)(int)>("fib");
  for (int n : {0, 1, 7, 20}) EXPECT_EQ(fib(n), pricing::fib(n)) << n;
}

TEST_F(EndToEndTest, StdcallAndCdeclScriptFunctionsLikeGpp) {
  ASSERT_TRUE(build(conventionsSource));
  auto spread = function<int(__stdcall*)(int, int, double)>("spread");
  auto score = function<double (*)(int, int)>("score");
  for (int a : {0, 3, 12, 40})
    for (int b : {0, 5, 33}) {
      EXPECT_EQ(spread(a, b, 0.75), conventions::spread(a, b, 0.75)) << a << " " << b;
      EXPECT_EQ(score(a, b), conventions::score(a, b)) << a << " " << b;
    }
}

}  // namespace
