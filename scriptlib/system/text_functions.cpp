// Text operations: temporary text rings, formatting, key lookups, replacement,
// trimming, extensions and CSV decimal commas. GUI thread only.
#include "scriptlib/system/text_functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/state/window_port.h"

namespace scriptlib {

namespace {

// Each formatting or copying call takes its own slot through tempText, so several results can be
// used side by side in one expression. The index and slots are shared by scripts and the program's
// own parsers, so requests from either side use up the same ring.
char tempRing[kTempTextCount][kTempTextSize];
int tempIndex = 0;

WideChar wideRing[kWideTextCount][kWideTextSize];
int wideIndex = 0;

char extensionBuffer[1024];
char intBuffer[64];

bool isBlank(char c) { return c == ' '; }

// Appends at most what fits into dest (size n, terminated) from pos on; returns
// the new position.
size_t appendBounded(char* dest, size_t n, size_t pos, const char* src, size_t len) {
  // With no room for one more character and the terminator, the text stays as it is. This test
  // also keeps the unsigned n - 1 - pos below from wrapping round.
  if (pos + 1 >= n) return pos;
  size_t room = n - 1 - pos;
  if (len > room) len = room;
  std::memcpy(dest + pos, src, len);
  dest[pos + len] = 0;
  return pos + len;
}

// Decodes one UTF-8 character at s; sets *len to its byte count. A byte that
// starts no valid sequence gives its own value with length 1.
unsigned decodeUtf8(const unsigned char* s, int* len) {
  unsigned c = s[0];
  *len = 1;
  // Lead bytes C2..DF take one further byte, E0..EF two and F0..F4 three. Continuation bytes, C0,
  // C1 and F5 upward start no sequence and end up as single characters.
  int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? (c < 0xF0 ? 2 : -1) : c >= 0xC2 ? 1 : 0;
  if (c < 0x80 || extra <= 0) return c;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
  unsigned v = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    // The text's terminator fails this test too, so a sequence cut off at the end is never read
    // past it.
    if ((s[i] & 0xC0) != 0x80) return c;
    v = (v << 6) | (s[i] & 0x3F);
  }
  static const unsigned kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values beyond Unicode and surrogate halves. The lead byte then stands
  // alone, and the caller goes on with the byte after it.
  if (v < kMinimum[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return c;
  *len = extra + 1;
  return v;
}

}  // namespace

char* tempText() {
  tempIndex = (tempIndex + 1) % kTempTextCount;
  return tempRing[tempIndex];
}

const char* vstrf(const char* format, va_list args) {
  char* t = tempText();
  t[0] = 0;
  if (format) std::vsnprintf(t, kTempTextSize, format, args);
  return t;
}

const char* strf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* t = vstrf(format, args);
  va_end(args);
  return t;
}

const char* findKey(const char* text, const char* key) {
  if (!text) return nullptr;
  if (!key || !*key) return text;
  size_t keyLength = std::strlen(key);
  const char* from = text;
  for (;;) {
    const char* p = std::strstr(from, key);
    if (!p) return nullptr;
    // Only the character directly before the match decides, and a match at the very start has
    // none. For key "Lots", the text "#Lots=1\nLots=2" skips the first line and yields the
    // position of "=2".
    if (p > text && (p[-1] == '/' || p[-1] == '#')) {
      const char* lf = std::strchr(p, '\n');
      if (!lf) return nullptr;
      from = lf + 1;
      continue;
    }
    return p + keyLength;
  }
}

const char* strtext(const char* text, const char* key, const char* def) {
  char* t = tempText();
  t[0] = 0;
  const char* p = findKey(text, key);
  if (!p) {
    // The default is copied as it is, without the separator and quote handling that a found value
    // gets.
    if (def) copyText(t, def, kTempTextSize);
    return t;
  }
  while (*p == ' ' || *p == '\t' || *p == '=' || *p == ':') ++p;
  int n = 0;
  // Quoting lets a value hold blanks, commas and semicolons, which would end an unquoted one.
  if (*p == '"') {
    for (++p; n < kTempTextSize - 1; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      // The terminator is below 32 as well, so a missing closing quote cannot carry the loop past
      // the text.
      if (c == '"' || c < 32) break;
      t[n++] = static_cast<char>(c);
    }
  } else {
    for (; n < kTempTextSize - 1 && isValueChar(static_cast<unsigned char>(*p)); ++p)
      t[n++] = *p;
  }
  t[n] = 0;
  return t;
}

double strvar(const char* text, const char* key, double def) {
  const char* p = findKey(text, key);
  if (!p) return def;
  for (; *p && *p != '\r' && *p != '\n'; ++p)
    if (isNumberChar(static_cast<unsigned char>(*p))) return std::atof(p);
  return def;
}

char* replaceText(char* dest, int n, const char* text, const char* from, const char* to) {
  if (!dest || n < 1) return dest;
  // dest is emptied before text is read, so the two must not be the same buffer.
  dest[0] = 0;
  if (!text) return dest;
  size_t size = static_cast<size_t>(n);
  size_t fromLength = from ? std::strlen(from) : 0;
  if (fromLength == 0) return copyText(dest, text, n);
  size_t toLength = to ? std::strlen(to) : 0;
  size_t pos = 0;
  const char* p = text;
  while (const char* hit = std::strstr(p, from)) {
    pos = appendBounded(dest, size, pos, p, static_cast<size_t>(hit - p));
    pos = appendBounded(dest, size, pos, to ? to : "", toLength);
    // The search resumes behind the match in the source, so inserted text is never searched again:
    // replacing "a" by "aa" ends, and "aaa" with "aa" to "b" gives "ba".
    p = hit + fromLength;
  }
  appendBounded(dest, size, pos, p, std::strlen(p));
  return dest;
}

const char* strx(const char* text, const char* from, const char* to) {
  if (!text) return nullptr;
  return replaceText(tempText(), kTempTextSize, text, from, to);
}

const char* strxc(const char* text, int a, int b) {
  if (!text) return nullptr;
  char* t = copyText(tempText(), text, kTempTextSize);
  replaceChar(t, a, b);
  return t;
}

const char* strmid(const char* text, int first, int count) {
  if (!text) return nullptr;
  char* t = tempText();
  t[0] = 0;
  int length = static_cast<int>(std::strlen(text));
  // An empty text has no last character to clamp to; the start below would become -1.
  if (length == 0) return t;
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  // For "hello" with first 10 and count 3, start becomes 4 and n becomes 1, which gives "o".
  int start = first < length - 1 ? first : length - 1;
  int n = count < length - start ? count : length - start;
  if (n > kTempTextSize - 1) n = kTempTextSize - 1;
  std::memcpy(t, text + start, static_cast<size_t>(n));
  t[n] = 0;
  return t;
}

int strcount(const char* text, int c) {
  if (!text) return 0;
  int n = 0;
  for (; *text; ++text)
    if (*text == static_cast<char>(c)) ++n;
  return n;
}

const WideChar* strw(const char* text) {
  if (!text) return nullptr;
  wideIndex = (wideIndex + 1) % kWideTextCount;
  WideChar* w = wideRing[wideIndex];
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  int n = 0;
  while (*s) {
    int len;
    unsigned c = decodeUtf8(s, &len);
    if (c >= 0x10000) {
      // A surrogate pair is stored whole or not at all, and one unit stays free for the
      // terminator.
      if (n + 2 > kWideTextSize - 1) break;
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten bits DE00.
      c -= 0x10000;
      w[n++] = static_cast<WideChar>(0xD800 + (c >> 10));
      w[n++] = static_cast<WideChar>(0xDC00 + (c & 0x3FF));
    } else {
      if (n + 1 > kWideTextSize - 1) break;
      w[n++] = static_cast<WideChar>(c);
    }
    s += len;
  }
  w[n] = 0;
  return w;
}

char* copyText(char* dest, const char* src, int n) {
  if (!dest || n < 1) return dest;
  if (!src) src = "";
  size_t len = std::strlen(src);
  if (len > static_cast<size_t>(n - 1)) len = static_cast<size_t>(n - 1);
  // memmove allows src to lie inside dest.
  std::memmove(dest, src, len);
  dest[len] = 0;
  return dest;
}

char* copyUntilChar(char* dest, const char* src, int c, int n) {
  if (!dest || n < 1) return dest;
  int i = 0;
  if (src)
    for (; i < n - 1 && src[i] && src[i] != static_cast<char>(c); ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

int replaceChar(char* text, int a, int b) {
  if (!text) return 0;
  int n = 0;
  // The scan runs to the original terminator. With b 0 the text ends at the first match, yet later
  // matches are still replaced and counted.
  for (; *text; ++text)
    if (*text == static_cast<char>(a)) {
      *text = static_cast<char>(b);
      ++n;
    }
  return n;
}

char* trimBlanks(char* text) {
  if (!text) return text;
  size_t start = 0;
  while (isBlank(text[start])) ++start;
  // For a text of blanks alone, start already stands on the terminator, so the length is 0 and the
  // result is empty.
  size_t len = std::strlen(text + start);
  while (len > 0 && isBlank(text[start + len - 1])) --len;
  std::memmove(text, text + start, len);
  text[len] = 0;
  return text;
}

char* trimQuotes(char* text) {
  if (!trimBlanks(text)) return text;
  size_t len = std::strlen(text);
  if (len > 0 && (text[0] == '"' || text[0] == '\'')) {
    std::memmove(text, text + 1, len);  // the terminator moves too
    --len;
  }
  // len was reduced above, so a text that is one single quote is already empty here. The two
  // quotes need not match, and blanks inside them stay.
  if (len > 0 && (text[len - 1] == '"' || text[len - 1] == '\'')) text[len - 1] = 0;
  return text;
}

bool isNumberChar(int c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// Looks at the characters only, not at their order, so "1-2" passes; a null text passes too.
bool isNumberText(const char* text) {
  if (!text) return true;
  for (; *text; ++text)
    if (!isNumberChar(static_cast<unsigned char>(*text))) return false;
  return true;
}

bool isValueChar(int c) { return c >= 33 && c <= 125 && c != '"' && c != ';' && c != ','; }

const char* extensionOf(const char* name) {
  if (!name) return nullptr;
  const char* dot = std::strrchr(name, '.');
  // The result points into name itself. "data.json" passes with four characters, "data.backup"
  // does not, and a name ending in a dot has an empty extension, not null.
  if (!dot || std::strlen(dot + 1) > 4) return nullptr;
  return dot + 1;
}

const char* replaceExtension(const char* name, const char* ext) {
  const char* e = extensionOf(name);
  if (!e) return nullptr;
  // The stem includes the dot, so ext comes without one: "Log/run.csv" with "txt" keeps eight
  // characters and gives "Log/run.txt". A null or empty ext leaves the dot at the end.
  size_t stem = static_cast<size_t>(e - name);
  if (stem > sizeof extensionBuffer - 1) stem = sizeof extensionBuffer - 1;
  std::memcpy(extensionBuffer, name, stem);
  extensionBuffer[stem] = 0;
  appendBounded(extensionBuffer, sizeof extensionBuffer, stem, ext ? ext : "",
                ext ? std::strlen(ext) : 0);
  return extensionBuffer;
}

const char* intToText(int n) {
  if (std::snprintf(intBuffer, sizeof intBuffer, "%d", n) < 0) intBuffer[0] = 0;
  return intBuffer;
}

char* csvToLocal(char* line, bool commaSetting) {
  if (!line || !commaSetting) return line;
  // Separators must change first, or the new decimal commas would become semicolons as well:
  // "1.5,2" turns into "1.5;2", then "1,5;2".
  replaceChar(line, ',', ';');
  replaceChar(line, '.', ',');
  return line;
}

char* csvToLocal(char* line) {
  return csvToLocal(line, engine::windowPort().decimalComma());
}

char* csvFromLocal(char* line) {
  // Without a semicolon the commas are taken as separators, so a line already in the point form
  // passes unchanged.
  if (!line || !std::strchr(line, ';')) return line;
  // The reverse order of csvToLocal: decimal commas go first, before the semicolons become commas.
  replaceChar(line, ',', '.');
  replaceChar(line, ';', ',');
  return line;
}

}  // namespace scriptlib
