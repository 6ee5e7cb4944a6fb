// Writer of the intermediate-code text (see icode_text.h).
#include "icode_text.h"

#include <cstring>

std::string writeCodeBlock(const QuadrupleStore& store, int32_t count) {
  std::string block;
  for (int32_t position = 0; position < count; ++position) {
    for (int field = 0; field < 4; ++field) {
      if (field) block += ';';
      // Looking up with find adds nothing to the store. A position with only its operation stored,
      // say NEG, becomes "NEG;;;".
      auto it = store.find(quadrupleKey(position, field));
      if (it != store.end()) block += it->second;
    }
    block += kCrLf;
  }
  return block;
}

std::string assembleICodeText(const std::string& symbolBlock, const std::string& codeBlock) {
  std::string text;
  // The markers and five line ends take 68 characters, so 80 covers the frame without a second
  // allocation.
  text.reserve(symbolBlock.size() + codeBlock.size() + 80);
  text += std::string(kSymbolTableBegin) + kCrLf;
  text += symbolBlock;
  text += std::string(kSymbolTableEnd) + kCrLf;
  text += kCrLf;
  text += std::string(kCodeBegin) + kCrLf;
  text += codeBlock;
  text += std::string(kCodeEnd) + kCrLf;
  return text;
}

bool isICodeText(const std::string& text) {
  // A shorter text compares unequal, and nothing may stand before the marker, not even a blank.
  return text.compare(0, std::strlen(kSymbolTableBegin), kSymbolTableBegin) == 0;
}
