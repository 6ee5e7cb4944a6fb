// Fuzz target of the plug-ins' JSON tokenizer and key lookup: the input is a
// reply in a reply buffer of the plug-ins' size. Every token must lie inside
// the text and point to an earlier parent, counting alone must agree with a
// successful tokenizing, and lookups (in reply order with the error branch,
// and by path) must stay inside the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/common/json_tokenizer.h"

namespace {

plugin_json::JsonReader reader{[](const char* value) {
  if (std::strlen(value) > 153600) std::abort();
}};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 153600) return 0;
  std::vector<char> reply(data, data + size);
  reply.push_back('\0');
  const unsigned length = static_cast<unsigned>(std::strlen(reply.data()));

  reader.setText(reply.data());
  reader.restart();
  const int counted = reader.jsonParse(length, nullptr);
  reader.restart();
  const int count = reader.jsonParse(length, reader.pool());
  if (count >= 0) {
    check(counted == count);
    for (int i = 0; i < count; ++i) {
      const plugin_json::JsonToken& t = reader.pool()[i];
      check(t.type >= 1 && t.type <= 4);
      check(t.start >= 0 && t.start <= t.end && t.end <= static_cast<int>(length));
      check(t.parent >= -1 && t.parent < i);
    }
  }

  reader.setNewReply();
  const char* names[] = {"id", "price", "c", "time", "error", ""};
  for (const char* name : names) {
    const char* value = reader.jsonValue(reply.data(), name);
    for (int n = 0; *value != '\0' && n < 10000; ++n) {
      check(value >= reply.data() && value < reply.data() + reply.size());
      value = reader.jsonValue(nullptr, name);
    }
  }

  // Lookups by structure over a fresh copy (the lookups above cut values in
  // place): values inside the buffer.
  std::copy(data, data + size, reply.begin());
  reader.setNewReply();
  const int top = reader.document(reply.data());
  const char* paths[] = {"prices/0/bids/0/price", "orderFillTransaction/tradeOpened/tradeID", "candles/1/ask/c",
                         "0", "0/0/0", "a", "trades/0/clientExtensions/id"};
  for (const char* path : paths) {
    const int t = reader.find(top, path);
    check(t == -1 || (t >= 0 && t < reader.count()));
    const char* value = reader.text(t);
    check(*value == '\0' || (value >= reply.data() && value < reply.data() + reply.size()));
  }
  return 0;
}
