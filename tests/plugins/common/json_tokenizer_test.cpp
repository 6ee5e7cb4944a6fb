// The plug-ins' JSON tokenizer and key lookup: token tables of small texts,
// the limits of the pool, the faults it reports, lookups in reply order with
// values cut in place, the error branch, and a differential run against
// Python's json module over random documents (json_structure.py).
#include "plugins/common/json_tokenizer.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace plugin_json;

namespace {

struct Reader {
  std::unique_ptr<JsonReader> reader = std::make_unique<JsonReader>();
  std::string text;

  // Tokenizes text into the reader's pool (or only counts).
  int parse(const std::string& t, bool pool = true) {
    text = t;
    reader->setText(text.data());
    reader->restart();
    return reader->jsonParse(static_cast<unsigned>(text.size()), pool ? reader->pool() : nullptr);
  }
  const JsonToken& token(int i) { return reader->pool()[i]; }
};

std::string repeatedArray(int elements) {
  std::string t = "[";
  for (int i = 0; i < elements; ++i) t += i ? ",1" : "1";
  return t + "]";
}

TEST(JsonTokenizer, TokenTableOfAnObjectWithAnArray) {
  Reader r;
  const std::string text = "{\"a\": 1, \"b\": [2, 3]}";
  ASSERT_EQ(r.parse(text), 7);
  const JsonToken expected[] = {
      {kJsonObject, 0, 21, 2, -1},  {kJsonString, 2, 3, 1, 0},    {kJsonPrimitive, 6, 7, 0, 1},
      {kJsonString, 10, 11, 1, 0},  {kJsonArray, 14, 20, 2, 3},   {kJsonPrimitive, 15, 16, 0, 4},
      {kJsonPrimitive, 18, 19, 0, 4},
  };
  for (int i = 0; i < 7; ++i) {
    const JsonToken& t = r.token(i);
    EXPECT_EQ(t.type, expected[i].type) << i;
    EXPECT_EQ(t.start, expected[i].start) << i;
    EXPECT_EQ(t.end, expected[i].end) << i;
    EXPECT_EQ(t.size, expected[i].size) << i;
    EXPECT_EQ(t.parent, expected[i].parent) << i;
  }
  EXPECT_EQ(text[r.token(0).end - 1], '}');
  EXPECT_EQ(r.parse(text, false), 7);  // counting alone gives the same number
}

TEST(JsonTokenizer, ResultsOfWholeTexts) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"{\"a\":1}}", 3},                        // stray closer at top level: ignored
      {"{\"a\":1} ]", 3},
      {"{\"a\":1", kJsonCutOff},                 // object cut off
      {"{\"a\":[1,2", kJsonCutOff},
      {"{\"a\":1]", kJsonInvalid},               // closed by the wrong bracket
      {"[{\"a\":1]]", kJsonInvalid},
      {"}", kJsonInvalid},                       // a closer before any token
      {"[\"\\u00e9\\u20AC\"]", 2},              // \u and four hex digits
      {"[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]", 2},  // every one-letter escape
      {"[\"a\\xb\"]", kJsonInvalid},             // \x
      {"[\"\\u12G4\"]", kJsonInvalid},           // not a hex digit
      {"[\"abc", kJsonCutOff},                   // string cut off
      {"[\"abc\\", kJsonCutOff},                 // cut behind a backslash
      {"[\"\\u12", kJsonCutOff},                 // cut inside \u
      {"[tru\x01e]", kJsonInvalid},              // control character in a primitive
      {"[t\x7f]", kJsonInvalid},
      {"[caf\xc3\xa9]", kJsonInvalid},           // bytes of 128 and more in a primitive
      {"[\"caf\xc3\xa9\"]", 2},                  // ... but not in a string
      {"[1 2 x-y]", 4},                          // bare words need no commas
      {"", 0},
      {"   \r\n\t", 0},
  };
  for (const Case& c : cases) {
    Reader r;
    EXPECT_EQ(r.parse(c.text), c.result) << c.text;
  }
  Reader r;
  r.text = std::string("[1,2]\0[3]", 9);  // a NUL ends the text early
  r.reader->setText(r.text.data());
  r.reader->restart();
  EXPECT_EQ(r.reader->jsonParse(9, r.reader->pool()), 3);
}

TEST(JsonTokenizer, PoolHoldsExactly9620Tokens) {
  Reader r;
  EXPECT_EQ(r.parse(repeatedArray(kJsonPoolSize - 1)), kJsonPoolSize);
  EXPECT_EQ(r.token(kJsonPoolSize - 1).type, kJsonPrimitive);
  EXPECT_EQ(r.parse(repeatedArray(kJsonPoolSize)), kJsonPoolFull);
  // Full on a string and on a container too.
  std::string full = repeatedArray(kJsonPoolSize - 1);
  EXPECT_EQ(r.parse(full.substr(0, full.size() - 1) + ",\"s\"]"), kJsonPoolFull);
  EXPECT_EQ(r.parse(full.substr(0, full.size() - 1) + ",[]]"), kJsonPoolFull);
  // Counting alone has no pool to fill.
  EXPECT_EQ(r.parse(repeatedArray(kJsonPoolSize + 5), false), kJsonPoolSize + 6);
}

TEST(JsonTokenizer, ParsingContinuesFromTheState) {
  // A text tokenized in two pieces gives the tokens of the whole; the count
  // of the second call does not include the first call's tokens.
  Reader r;
  r.text = "{\"a\": [1, 2], \"b\": 3}";
  r.reader->setText(r.text.data());
  r.reader->restart();
  EXPECT_EQ(r.reader->jsonParse(10, r.reader->pool()), kJsonCutOff);
  EXPECT_EQ(r.reader->jsonParse(static_cast<unsigned>(r.text.size()), r.reader->pool()), 3);
  EXPECT_EQ(r.token(0).end, static_cast<int>(r.text.size()));
  EXPECT_EQ(r.token(0).size, 2);
}

// ---- key lookup

struct Lookup {
  std::unique_ptr<JsonReader> reader;
  std::vector<char> buffer;
  explicit Lookup(const std::string& reply, JsonReader::ErrorReport report = nullptr)
      : reader(std::make_unique<JsonReader>(report)), buffer(reply.begin(), reply.end()) {
    buffer.push_back('\0');
    reader->setNewReply();
  }
  std::string value(const char* name, bool fromStart = false) {
    return reader->jsonValue(fromStart ? buffer.data() : nullptr, name);
  }
};

TEST(JsonLookup, CandleValuesInReplyOrder) {
  Lookup l(
      "{\"candles\":[{\"complete\":true,\"volume\":12,\"time\":\"2026-12-10T11:55:00Z\","
      "\"bid\":{\"o\":\"1.1\",\"h\":\"1.3\",\"l\":\"1.0\",\"c\":\"1.2\"},"
      "\"ask\":{\"o\":\"1.15\",\"h\":\"1.35\",\"l\":\"1.05\",\"c\":\"1.25\"}},"
      "{\"complete\":false,\"volume\":7,\"time\":\"2026-12-10T12:00:00Z\","
      "\"bid\":{\"o\":\"2.1\",\"h\":\"2.3\",\"l\":\"2.0\",\"c\":\"2.2\"},"
      "\"ask\":{\"o\":\"2.15\",\"h\":\"2.35\",\"l\":\"2.05\",\"c\":\"2.25\"}}]}");
  const char* names[] = {"volume", "time", "c", "o", "h", "l", "c"};
  const char* first[] = {"12", "2026-12-10T11:55:00Z", "1.2", "1.15", "1.35", "1.05", "1.25"};
  const char* second[] = {"7", "2026-12-10T12:00:00Z", "2.2", "2.15", "2.35", "2.05", "2.25"};
  EXPECT_EQ(l.value(names[0], true), first[0]);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(l.value(names[i]), first[i]) << names[i];
  for (int i = 0; i < 7; ++i) EXPECT_EQ(l.value(names[i]), second[i]) << names[i];
  EXPECT_EQ(l.value("time"), "");  // no third candle
  // The reply pointer starts again at the first token; cut values stay cut.
  EXPECT_EQ(l.value("time", true), "2026-12-10T11:55:00Z");
  EXPECT_EQ(l.reader->count(), 57);
}

TEST(JsonLookup, PrefixesRepeatsAndMisses) {
  Lookup l("{\"prices\":[{\"bids\":[{\"price\":\"1.10010\"}],\"asks\":[{\"price\":\"1.10025\"}],"
           "\"closeoutBid\":\"1.09995\",\"closeoutAsk\":\"1.10040\"}],\"priceTime\":17}");
  EXPECT_EQ(l.value("price", true), "1.10010");
  EXPECT_EQ(l.value("price"), "1.10025");
  EXPECT_EQ(l.value("closeoutAsk"), "1.10040");  // skips closeoutBid
  EXPECT_EQ(l.value("price"), "17");              // a key that begins with the name
  EXPECT_EQ(l.value("price"), "");
  EXPECT_EQ(l.value("closeout", true), "1.09995");
  EXPECT_EQ(l.value("bids", true), "");  // a key of a container is no plain value
  EXPECT_EQ(l.value(nullptr, true), "");
  // The value is cut in place: a NUL over the closing quote.
  EXPECT_EQ(std::string(l.buffer.data()).size(), std::string("{\"prices\":[{\"bids\":[{\"price\":\"1.10010").size());
}

TEST(JsonLookup, TokenizesOnlyANewReplyOrOnANullName) {
  Lookup l("{\"a\":\"1\",\"b\":\"2\"}");
  EXPECT_EQ(l.value("b", true), "2");
  // Another reply in the same buffer: a null name tokenizes it.
  const std::string other = "{\"b\":\"x\",\"a\":\"y\"}";
  std::copy(other.begin(), other.end(), l.buffer.begin());
  EXPECT_EQ(l.reader->jsonValue(l.buffer.data(), nullptr), std::string());
  EXPECT_EQ(l.value("a", true), "y");
  // A reply that does not tokenize gives "" for every key.
  Lookup bad("{\"a\":\"1\",\"b\":[\"2\"}");
  EXPECT_EQ(bad.value("a", true), "");
  EXPECT_EQ(bad.value("b"), "");
  EXPECT_LT(bad.reader->count(), 0);
}

std::vector<std::string> reported;
void report(const char* value) { reported.push_back(value); }

TEST(JsonLookup, ErrorBranchReportsTheValueOfAnErrorKey) {
  reported.clear();
  Lookup withReport("{\"errorMessage\":\"Insufficient authorization\",\"errorCode\":\"401\"}", report);
  EXPECT_EQ(withReport.value("id", true), "");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Insufficient authorization");
  // A key that matches is found before the branch is taken.
  Lookup found("{\"errorCode\":\"401\",\"errorMessage\":\"Denied\"}", report);
  EXPECT_EQ(found.value("errorCode", true), "401");
  // Without the branch the lookup just misses.
  reported.clear();
  Lookup silent("{\"errorMessage\":\"Insufficient authorization\"}");
  EXPECT_EQ(silent.value("id", true), "");
  EXPECT_TRUE(reported.empty());
  // "error" later in the reply counts from any key before it.
  Lookup later("{\"state\":\"OPEN\",\"note\":\"an error occurred\"}", report);
  EXPECT_EQ(later.value("price", true), "");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "OPEN");
}

// ---- lookups by structure

TEST(JsonStructure, MembersAreFoundInAnyKeyOrderAndOnlyInTheirOwnObject) {
  // A fill that repeats the stop price before the trade's price, with the
  // keys of the fill object in another order than usual.
  Lookup l("{\"orderCreateTransaction\":{\"stopLossOnFill\":{\"price\":\"1.0804\",\"timeInForce\":\"GTC\"}},"
           "\"orderFillTransaction\":{\"tradeOpened\":{\"units\":\"1000\",\"tradeID\":\"6000000103\","
           "\"price\":\"1.08505\"},\"price\":\"1.08500\"},\"lastTransactionID\":\"6000000104\"}");
  JsonReader& j = *l.reader;
  const int top = j.document(l.buffer.data());
  ASSERT_EQ(top, 0);
  EXPECT_STREQ(j.text(j.find(top, "orderFillTransaction/tradeOpened/price")), "1.08505");
  EXPECT_STREQ(j.text(j.find(top, "orderFillTransaction/tradeOpened/tradeID")), "6000000103");
  EXPECT_STREQ(j.text(j.find(top, "orderFillTransaction/price")), "1.08500");
  EXPECT_STREQ(j.text(j.member(top, "lastTransactionID")), "6000000104");
  // Exact names: no prefix, no key of a nested object, no key of a sibling.
  EXPECT_EQ(j.member(top, "lastTransaction"), -1);
  EXPECT_EQ(j.member(top, "price"), -1);
  EXPECT_EQ(j.find(top, "orderCreateTransaction/tradeOpened"), -1);
  EXPECT_EQ(j.type(j.member(top, "orderFillTransaction")), kJsonObject);
  EXPECT_STREQ(j.text(j.member(top, "orderFillTransaction")), "");  // a container has no text
  EXPECT_EQ(j.find(-1, "price"), -1);
  EXPECT_STREQ(j.text(-1), "");
  // A value read once stays readable (cut in place at its own end).
  EXPECT_STREQ(j.text(j.find(top, "orderFillTransaction/tradeOpened/price")), "1.08505");
}

TEST(JsonStructure, ArraysByIndexAndTextsThatAreNoDocument) {
  Lookup l("{\"time\":\"2026-12-10T12:00:01.5Z\",\"prices\":[{\"asks\":[{\"price\":\"1.10025\"},"
           "{\"price\":\"1.10030\"}],\"bids\":[{\"price\":\"1.10010\"}],\"closeoutBid\":\"1.09995\"}]}");
  JsonReader& j = *l.reader;
  const int top = j.document(l.buffer.data());
  EXPECT_STREQ(j.text(j.find(top, "prices/0/bids/0/price")), "1.10010");
  EXPECT_STREQ(j.text(j.find(top, "prices/0/asks/1/price")), "1.10030");
  EXPECT_EQ(j.find(top, "prices/1/bids"), -1);
  EXPECT_EQ(j.find(top, "prices/0/bids/-1"), -1);
  EXPECT_EQ(j.find(top, "prices//bids"), -1);
  EXPECT_EQ(j.element(j.member(top, "prices"), 0), j.find(top, "prices/0"));
  EXPECT_EQ(j.element(top, 0), -1);  // an object has no elements
  EXPECT_STREQ(j.text(j.member(top, "time")), "2026-12-10T12:00:01.5Z");
  // Lookups in reply order and by structure share the tokens of one reply.
  EXPECT_EQ(j.jsonValue(l.buffer.data(), "closeoutBid"), std::string("1.09995"));
  EXPECT_STREQ(j.text(j.find(j.document(l.buffer.data()), "prices/0/closeoutBid")), "1.09995");

  for (const char* bad : {"{\"a\":{\"b\":\"1\"}", "{\"a\":[\"1\"}", "", "  "}) {
    Lookup b(bad);
    EXPECT_EQ(b.reader->document(b.buffer.data()), -1) << bad;
    EXPECT_EQ(b.reader->find(-1, "a/b"), -1);
  }
  // A new reply in the same buffer is tokenized once it is marked new.
  Lookup n("{\"a\":\"1\"}");
  EXPECT_STREQ(n.reader->text(n.reader->member(n.reader->document(n.buffer.data()), "a")), "1");
  const std::string other = "{\"b\":\"2\"}";
  std::copy(other.begin(), other.end(), n.buffer.begin());
  n.reader->setNewReply();
  const int again = n.reader->document(n.buffer.data());
  EXPECT_EQ(n.reader->member(again, "a"), -1);
  EXPECT_STREQ(n.reader->text(n.reader->member(again, "b")), "2");
}

// ---- differential run against Python's json

std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(JsonTokenizer, AgreesWithPythonsJsonOnRandomDocuments) {
  const std::string command = std::string("/usr/bin/python3 ") + TAVRO_TEST_SRC_DIR +
                              "/json_structure.py 20261213 1500";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0) << "json_structure.py failed";

  std::istringstream in(output);
  std::string document;
  std::vector<JsonToken> expected;
  struct PathLookup {
    std::string path;
    int start, end;
  };
  std::vector<PathLookup> paths;
  int documents = 0, prefixes = 0, swaps = 0, found = 0, missing = 0;
  Reader r;
  auto lookups = std::make_unique<JsonReader>();
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line.substr(1));
    switch (line[0]) {
      case 'D':
        document = fromHex(line.substr(2));
        expected.clear();
        paths.clear();
        break;
      case 'L': {
        std::string hex;
        PathLookup p{};
        fields >> hex >> p.start >> p.end;
        p.path = fromHex(hex);
        paths.push_back(p);
        break;
      }
      case 'T': {
        JsonToken t{};
        fields >> t.type >> t.start >> t.end >> t.size >> t.parent;
        expected.push_back(t);
        break;
      }
      case 'P': {
        unsigned cut = 0;
        fields >> cut;
        ++prefixes;
        EXPECT_EQ(r.parse(document.substr(0, cut)), kJsonCutOff) << document.substr(0, cut);
        break;
      }
      case 'S': {
        size_t at = 0;
        fields >> at;
        ++swaps;
        std::string swapped = document;
        swapped[at] = swapped[at] == '}' ? ']' : '}';
        EXPECT_EQ(r.parse(swapped), kJsonInvalid) << swapped;
        break;
      }
      case 'E': {
        ++documents;
        const int count = r.parse(document);
        ASSERT_EQ(count, static_cast<int>(expected.size())) << document;
        for (int i = 0; i < count; ++i) {
          const JsonToken& t = r.token(i);
          const JsonToken& e = expected[i];
          ASSERT_TRUE(t.type == e.type && t.start == e.start && t.end == e.end && t.size == e.size &&
                      t.parent == e.parent)
              << "token " << i << " of " << document;
        }
        std::vector<char> buffer(document.begin(), document.end());
        buffer.push_back('\0');
        lookups->setNewReply();
        const int top = lookups->document(buffer.data());
        ASSERT_EQ(top, 0) << document;
        for (const PathLookup& p : paths) {
          const int t = lookups->find(top, p.path.c_str());
          if (p.start < 0) {
            ++missing;
            EXPECT_EQ(t, -1) << p.path << " in " << document;
            continue;
          }
          ++found;
          ASSERT_GE(t, 0) << p.path << " in " << document;
          EXPECT_TRUE(lookups->pool()[t].start == p.start && lookups->pool()[t].end == p.end)
              << p.path << " in " << document;
        }
        break;
      }
    }
  }
  EXPECT_EQ(documents, 1500);
  EXPECT_EQ(prefixes, 3 * 1500);
  EXPECT_GT(swaps, 1000);
  EXPECT_GT(found, 3000);
  EXPECT_GT(missing, 100);
}

}  // namespace
