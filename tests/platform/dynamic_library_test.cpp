/*
 * Opens the library at TEST_LIBRARY through the platform wrappers, calls a function found in it by
 * name, and traces that function's address back to the library's file. Failures are checked by a
 * null result and then by the text of libraryError, read right after the call it describes. A
 * library is closed last, since addresses taken from it are no longer valid once it is unloaded.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Fn = int (*)(int);

TEST(DynamicLibraryTest, OpensCallsAndCloses) {
  void* lib = platform::openLibrary(TEST_LIBRARY);
  ASSERT_NE(lib, nullptr) << platform::libraryError();
  EXPECT_EQ(platform::libraryError(), "");
  auto fn = reinterpret_cast<Fn>(platform::librarySymbol(lib, "tavro_test_twice_plus_one"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(20), 41);

  EXPECT_EQ(platform::librarySymbol(lib, "no_such_symbol"), nullptr);
  EXPECT_NE(platform::libraryError().find("no_such_symbol"), std::string::npos);
  platform::closeLibrary(lib);
}

// A plug-in finds its settings file beside its own library: the file of the
// library that holds an address, as the loader names it.
TEST(DynamicLibraryTest, TheLibraryOfAnAddressIsTheFileItWasLoadedFrom) {
  void* lib = platform::openLibrary(TEST_LIBRARY);
  ASSERT_NE(lib, nullptr) << platform::libraryError();
  const void* fn = platform::librarySymbol(lib, "tavro_test_twice_plus_one");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(platform::libraryFileOf(fn), std::string(TEST_LIBRARY));
  EXPECT_EQ(platform::libraryFileOf(nullptr), "") << "no library holds the null page";
  platform::closeLibrary(lib);
}

TEST(DynamicLibraryTest, WindowsNameMapsToTheSharedObject) {
  // Rebuilds the path as Windows would write it, with backslashes and an upper-case .DLL;
  // openLibrary has to undo both to find the same file.
  std::string name = TEST_LIBRARY;  // .../libtavro_testlib.so
  ASSERT_EQ(name.substr(name.size() - 3), ".so");
  name = name.substr(0, name.size() - 3) + ".DLL";
  for (char& c : name)
    if (c == '/') c = '\\';
  void* lib = platform::openLibrary(name);
  ASSERT_NE(lib, nullptr) << platform::libraryError();
  EXPECT_NE(platform::librarySymbol(lib, "tavro_test_twice_plus_one"), nullptr);
  platform::closeLibrary(lib);
}

TEST(DynamicLibraryTest, MissingLibraryGivesAnErrorText) {
  EXPECT_EQ(platform::openLibrary("/nonexistent/folder/Plugin.dll"), nullptr);
  std::string error = platform::libraryError();
  // The text names the .so, so it shows the path after mapping, not the one passed in.
  EXPECT_NE(error.find("/nonexistent/folder/Plugin.so"), std::string::npos) << error;
  EXPECT_EQ(platform::openLibrary(""), nullptr);
  EXPECT_NE(platform::libraryError(), "");
}

}  // namespace
