// The LZSS coder: round trips over data of every kind, the stream format on
// hand-made streams, and the bounds of both directions.
#include "engine/linkage/lzss_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes encode(const Bytes& in) {
  Bytes out(lzssEncodedBound(in.size()));
  const long n = lzssEncode(out.data(), out.size(), in.data(), in.size());
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return out;
}

Bytes decode(const Bytes& in, size_t capacity) {
  Bytes out(capacity);
  out.resize(static_cast<size_t>(lzssDecode(out.data(), out.size(), in.data(), in.size())));
  return out;
}

Bytes randomBytes(size_t n, unsigned seed, int alphabet) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(random() % alphabet);
  return b;
}

TEST(LzssCoder, RoundTrips) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "if(crossOver(Fast, Slow)) enterLong(); // bar " + std::to_string(i % 7) + "\n";
  Bytes image(70000);
  for (size_t i = 0; i < image.size(); ++i)  // words, zero runs and a counter, like a code image
    image[i] = i % 300 < 40 ? 0 : static_cast<unsigned char>((i * 2654435761u) >> (i % 5 ? 24 : 3));
  const struct {
    const char* name;
    Bytes data;
    double maxRatio;  // encoded size / input size at most
  } cases[] = {
      {"one byte", Bytes{42}, 2.0},
      {"18 bytes", randomBytes(18, 1, 256), 1.2},
      {"19 bytes", randomBytes(19, 2, 256), 1.2},
      {"script text", Bytes(text.begin(), text.end()), 0.2},
      {"zeros", Bytes(100000, 0), 0.13},
      {"blanks", Bytes(5000, ' '), 0.12},
      {"two letters", randomBytes(50000, 3, 2), 0.6},
      {"image-like", image, 1.126},
      {"incompressible", randomBytes(200000, 4, 256), 1.126},
  };
  for (const auto& c : cases) {
    const Bytes encoded = encode(c.data);
    EXPECT_LE(encoded.size(), c.data.size() * c.maxRatio + 2) << c.name;
    EXPECT_LE(encoded.size(), lzssEncodedBound(c.data.size())) << c.name;
    EXPECT_EQ(decode(encoded, c.data.size() + 100), c.data) << c.name;
  }
}

TEST(LzssCoder, ShortInputsOfEveryLength) {
  for (size_t n = 1; n <= 80; ++n) {
    const Bytes data = randomBytes(n, static_cast<unsigned>(n), n % 2 ? 3 : 256);
    EXPECT_EQ(decode(encode(data), n + 20), data) << n;
  }
}

TEST(LzssCoder, EmptyInputs) {
  unsigned char out[8];
  const unsigned char in[1] = {0};
  EXPECT_EQ(lzssEncode(out, sizeof out, in, 0), 0);
  EXPECT_EQ(lzssDecode(out, sizeof out, in, 0), 0);
}

// Blanks match the blank-filled ring from the first byte on: one flag byte
// and six matches (5 x 18 + 10 bytes), no literal.
TEST(LzssCoder, BlanksEncodeAsMatchesAgainstTheRing) {
  const Bytes encoded = encode(Bytes(100, ' '));
  ASSERT_EQ(encoded.size(), 13u);
  EXPECT_EQ(encoded[0], 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(encoded[2 + 2 * i] & 0x0F, 15) << i;  // 18 bytes
  EXPECT_EQ(encoded[12] & 0x0F, 7);                                          // 10 bytes
}

// A stream made by hand: literals 'a' 'b', then a match of 4 bytes from ring
// position 4078, where the 'a' went: the copy reads what it writes.
TEST(LzssCoder, HandMadeStream) {
  const Bytes stream = {0x03, 'a', 'b', 0xEE, 0xF1};
  const Bytes expected = {'a', 'b', 'a', 'b', 'a', 'b'};
  EXPECT_EQ(decode(stream, 100), expected);
  // A match from a blank position before any output.
  EXPECT_EQ(decode(Bytes{0x00, 0x00, 0x00}, 100), Bytes(3, ' '));
}

TEST(LzssCoder, DecodingStopsAtCapacityAndAtTheEndOfTheStream) {
  const Bytes data = randomBytes(3000, 9, 4);
  const Bytes encoded = encode(data);
  for (size_t capacity : {0u, 1u, 17u, 18u, 1000u, 2999u}) {
    const Bytes out = decode(encoded, capacity);
    ASSERT_EQ(out.size(), capacity);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << capacity;
  }
  // A stream cut anywhere decodes to a prefix of the data.
  for (size_t cut = 0; cut < 40; ++cut) {
    const Bytes part(encoded.begin(), encoded.begin() + static_cast<long>(cut));
    const Bytes out = decode(part, data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << cut;
  }
}

TEST(LzssCoder, EncodingRefusesAnOutputTooSmall) {
  const Bytes data = randomBytes(1000, 5, 256);
  const size_t needed = encode(data).size();
  Bytes out(needed);
  EXPECT_EQ(lzssEncode(out.data(), needed, data.data(), data.size()), static_cast<long>(needed));
  EXPECT_EQ(lzssEncode(out.data(), needed - 1, data.data(), data.size()), -1);
  EXPECT_EQ(lzssEncode(out.data(), 0, data.data(), data.size()), -1);
  EXPECT_EQ(lzssEncode(nullptr, 100, data.data(), data.size()), -1);
}

}  // namespace
