// LZSS with a 4096-byte ring and matches of 3 to 18 bytes. The encoder finds
// the longest earlier match of the look-ahead through binary search trees
// over the ring positions, one tree per first byte, keyed by the 18 bytes
// that start at each position. All state lives in fixed arrays.
#include "engine/linkage/lzss_coder.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

constexpr int kRing = 4096;               // ring size, a power of two
constexpr int kMaxMatch = 18;             // longest match
constexpr int kMinMatch = 3;              // shorter matches are sent as literals
constexpr int kStart = kRing - kMaxMatch; // first write position, 4078
constexpr int kNone = kRing;              // "no node"
constexpr unsigned char kBlank = 0x20;

// The ring, with the first kMaxMatch - 1 bytes mirrored behind its end so
// that an 18-byte key never wraps.
unsigned char ring[kRing + kMaxMatch - 1];
// Tree links per ring position; right[kRing + 1 + c] is the root of the tree
// of keys starting with byte c; parent[kNone] and left[kNone] absorb writes.
int left[kRing + 1];
int right[kRing + 257];
int parent[kRing + 1];
int matchPosition;
int matchLength;

void clearTrees() {
  for (int i = kRing + 1; i <= kRing + 256; ++i) right[i] = kNone;
  for (int i = 0; i < kRing; ++i) parent[i] = kNone;
}

// Inserts the key at position r and leaves its longest match (the first one
// found among equal lengths) in matchPosition/matchLength. A key equal to an
// existing one over all 18 bytes takes that node's place.
void insertNode(int r) {
  const unsigned char* key = &ring[r];
  int p = kRing + 1 + key[0];
  int cmp = 1;
  right[r] = left[r] = kNone;
  matchLength = 0;
  for (;;) {
    int* next = cmp >= 0 ? &right[p] : &left[p];
    if (*next == kNone) {
      *next = r;
      parent[r] = p;
      return;
    }
    p = *next;
    int i = 1;
    for (; i < kMaxMatch; ++i)
      if ((cmp = key[i] - ring[p + i]) != 0) break;
    if (i > matchLength) {
      matchPosition = p;
      matchLength = i;
      if (matchLength >= kMaxMatch) break;
    }
  }
  parent[r] = parent[p];
  left[r] = left[p];
  right[r] = right[p];
  parent[left[p]] = r;
  parent[right[p]] = r;
  if (right[parent[p]] == p)
    right[parent[p]] = r;
  else
    left[parent[p]] = r;
  parent[p] = kNone;
}

// Takes position p out of its tree; with two children its in-order
// predecessor takes its place.
void deleteNode(int p) {
  if (parent[p] == kNone) return;
  int q;
  if (right[p] == kNone) {
    q = left[p];
  } else if (left[p] == kNone) {
    q = right[p];
  } else {
    q = left[p];
    if (right[q] != kNone) {
      do q = right[q];
      while (right[q] != kNone);
      right[parent[q]] = left[q];
      parent[left[q]] = parent[q];
      left[q] = left[p];
      parent[left[p]] = q;
    }
    right[q] = right[p];
    parent[right[p]] = q;
  }
  parent[q] = parent[p];
  if (right[parent[p]] == p)
    right[parent[p]] = q;
  else
    left[parent[p]] = q;
  parent[p] = kNone;
}

// Collects the items of one group and appends it to the output when full.
struct GroupWriter {
  unsigned char* out;
  size_t capacity;
  size_t written = 0;
  unsigned char group[1 + 2 * 8];
  int size = 1;
  unsigned mask = 1;
  bool overflow = false;

  GroupWriter(unsigned char* o, size_t c) : out(o), capacity(c) { group[0] = 0; }
  void literal(unsigned char c) {
    group[0] |= static_cast<unsigned char>(mask);
    group[size++] = c;
    next();
  }
  void match(int position, int length) {
    group[size++] = static_cast<unsigned char>(position & 0xFF);
    group[size++] =
        static_cast<unsigned char>(((position >> 4) & 0xF0) | (length - kMinMatch));
    next();
  }
  void next() {
    mask <<= 1;
    if (mask == 0x100) flush();
  }
  void flush() {
    if (size > 1) {
      if (capacity - written < static_cast<size_t>(size)) {
        overflow = true;
      } else {
        std::memcpy(out + written, group, static_cast<size_t>(size));
        written += static_cast<size_t>(size);
      }
    }
    group[0] = 0;
    size = 1;
    mask = 1;
  }
};

}  // namespace

long lzssEncode(unsigned char* output, size_t capacity, const unsigned char* input, size_t length) {
  if (!input || length == 0) return 0;
  if (!output) return -1;
  clearTrees();
  std::memset(ring, kBlank, kStart);
  int s = 0;
  int r = kStart;
  size_t in = 0;
  int ahead = 0;
  for (; ahead < kMaxMatch && in < length; ++ahead) ring[r + ahead] = input[in++];
  for (int i = 1; i <= kMaxMatch; ++i) insertNode(r - i);
  insertNode(r);

  GroupWriter writer(output, capacity);
  while (ahead > 0 && !writer.overflow) {
    if (matchLength > ahead) matchLength = ahead;
    if (matchLength < kMinMatch) {
      matchLength = 1;
      writer.literal(ring[r]);
    } else {
      writer.match(matchPosition, matchLength);
    }
    const int consumed = matchLength;
    int i = 0;
    for (; i < consumed && in < length; ++i) {
      const unsigned char c = input[in++];
      deleteNode(s);
      ring[s] = c;
      if (s < kMaxMatch - 1) ring[s + kRing] = c;
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      insertNode(r);
    }
    for (; i < consumed; ++i) {
      deleteNode(s);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      if (--ahead > 0) insertNode(r);
    }
  }
  writer.flush();
  return writer.overflow ? -1 : static_cast<long>(writer.written);
}

long lzssDecode(unsigned char* output, size_t capacity, const unsigned char* input, size_t length) {
  if (!input || !output) return 0;
  std::memset(ring, kBlank, kStart);
  std::memset(ring + kStart, 0, sizeof ring - kStart);
  int r = kStart;
  size_t in = 0;
  size_t out = 0;
  unsigned flags = 0;  // item bits in the low byte, a marker bit above them
  while (out < capacity) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= length) break;
      flags = input[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= length) break;
      const unsigned char c = input[in++];
      output[out++] = c;
      ring[r] = c;
      r = (r + 1) & (kRing - 1);
      continue;
    }
    if (length - in < 2) break;
    const int b1 = input[in++];
    const int b2 = input[in++];
    const int position = b1 | ((b2 & 0xF0) << 4);
    const int count = (b2 & 0x0F) + kMinMatch;
    for (int k = 0; k < count && out < capacity; ++k) {
      const unsigned char c = ring[(position + k) & (kRing - 1)];
      output[out++] = c;
      ring[r] = c;
      r = (r + 1) & (kRing - 1);
    }
  }
  return static_cast<long>(out);
}

}  // namespace engine
