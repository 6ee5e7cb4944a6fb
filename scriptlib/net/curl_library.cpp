// libcurl loaded on first use: the library by its soname (the ABI that
// curl/curl.h describes), each function looked up by its name.
#include "scriptlib/net/curl_library.h"

#include <mutex>

#include "engine/messages/message_printer.h"
#include "platform/dynamic_library.h"

namespace scriptlib::curl {

// These pointers stay null until load() runs loadFunctions(), which fills them in the order of its
// lookups. The types must match libcurl's own declarations, including the variadic "...", because
// the cast in find() hides any mismatch from the compiler.
CURL* (*easy_init)();
void (*easy_cleanup)(CURL*);
void (*easy_reset)(CURL*);
CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
CURLcode (*easy_perform)(CURL*);
curl_slist* (*slist_append)(curl_slist*, const char*);
void (*slist_free_all)(curl_slist*);

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// Function is deduced from the pointer passed in, so each symbol is cast to the type of its
// destination. A failed lookup stores null there.
template <typename Function>
bool find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(platform::librarySymbol(library, name));
  return *function != nullptr;
}

bool loadFunctions() {
  void* library = platform::openLibrary(kLibrary);
  CURLcode (*global_init)(long) = nullptr;
  // The && chain stops at the first failure: if curl_easy_reset were missing, easy_init and
  // easy_cleanup would be set and the rest still null. A non-null pointer therefore doesn't prove
  // that load() succeeded.
  const bool found = library && find(library, "curl_global_init", &global_init) &&
                     find(library, "curl_easy_init", &easy_init) &&
                     find(library, "curl_easy_cleanup", &easy_cleanup) &&
                     find(library, "curl_easy_reset", &easy_reset) &&
                     find(library, "curl_easy_setopt", &easy_setopt) &&
                     find(library, "curl_easy_getinfo", &easy_getinfo) &&
                     find(library, "curl_easy_perform", &easy_perform) &&
                     find(library, "curl_slist_append", &slist_append) &&
                     find(library, "curl_slist_free_all", &slist_free_all);
  if (!found) {
    engine::printMessage(engine::kPrintWindowLog, "\nCan't load %s: %s", kLibrary,
                         platform::libraryError().c_str());
    return false;
  }
  // Reached only with every pointer set; a failure here returns false without a message.
  return global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

bool load() {
  static std::once_flag once;
  static bool ok = false;
  // Concurrent first callers wait here until ok is written. A false result is kept too, so later
  // calls don't retry.
  std::call_once(once, [] { ok = loadFunctions(); });
  return ok;
}

}  // namespace scriptlib::curl
