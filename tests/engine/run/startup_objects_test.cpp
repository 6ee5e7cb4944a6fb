// The start-up objects: the order in which they attach analysis and reach the
// compiler services, the two system-wide locks, and the built-in functions
// handed to compiled scripts (which must work when a script calls them).
#include "engine/run/startup_objects.h"

#include <gtest/gtest.h>

#include "engine/core/file_lock.h"
#include "engine/state/compiler_services.h"
#include "platform/named_lock.h"
#include "recording_services.h"
#include "tests/call_order.h"

using namespace engine;

namespace {

engine_test::Calls* startCalls = nullptr;

TEST(StartupObjectsTest, CompilerTablesInOrder) {
  engine_test::Calls calls;
  engine_test::RecordingCompiler compiler(calls);
  setCompilerServices(&compiler);
  {
    StartupObjects objects;
    EXPECT_EQ(calls, (engine_test::Calls{"LoadApiDef"}));
    EXPECT_EQ(guiThreadId(), std::this_thread::get_id());
    EXPECT_STREQ(fileAccessLock().name(), "TAVRO_MSG");
    EXPECT_STREQ(brokerApiLock().name(), "TAVRO_BROKER");
    EXPECT_EQ(fileAccessLock().depth(), 0) << "created without being taken";
    EXPECT_EQ(brokerApiLock().depth(), 0);
  }
  EXPECT_EQ(calls.back(), "ShutdownCompiler");
  setCompilerServices(nullptr);
}

// Analysis is attached before the compiler tables are filled and detached
// after the compiler is shut down.
TEST(StartupObjectsTest, AnalysisAttachedInItsPlaceAndDetachedLast) {
  engine_test::Calls calls;
  engine_test::RecordingCompiler compiler(calls);
  setCompilerServices(&compiler);
  startCalls = &calls;
  LibraryHooks analysis;
  analysis.attach = [] { startCalls->push_back("attach"); };
  analysis.detach = [] { startCalls->push_back("detach"); };
  { StartupObjects objects(analysis); }
  EXPECT_TRUE(call_order::inOrder(calls, {"attach", "LoadApiDef"}));
  EXPECT_TRUE(call_order::inOrder(calls, {"ShutdownCompiler", "detach"}));
  EXPECT_EQ(calls.size(), 4u);
  startCalls = nullptr;
  setCompilerServices(nullptr);
}

// The script library joins after analysis, the key sender after both and
// before the compiler tables; the key sender leaves after the compiler is shut
// down, before the libraries.
TEST(StartupObjectsTest, KeySenderInItsPlace) {
  engine_test::Calls calls;
  engine_test::RecordingCompiler compiler(calls);
  setCompilerServices(&compiler);
  startCalls = &calls;
  LibraryHooks analysis, scriptLibrary, keySender;
  analysis.attach = [] { startCalls->push_back("analysis"); };
  analysis.detach = [] { startCalls->push_back("~analysis"); };
  scriptLibrary.attach = [] { startCalls->push_back("scriptlib"); };
  scriptLibrary.detach = [] { startCalls->push_back("~scriptlib"); };
  keySender.attach = [] { startCalls->push_back("keys"); };
  keySender.detach = [] { startCalls->push_back("~keys"); };
  { StartupObjects objects(analysis, scriptLibrary, keySender); }
  EXPECT_EQ(calls, (engine_test::Calls{"analysis", "scriptlib", "keys", "LoadApiDef",
                                       "ShutdownCompiler", "~keys", "~scriptlib", "~analysis"}));
  startCalls = nullptr;
  setCompilerServices(nullptr);
}

}  // namespace
