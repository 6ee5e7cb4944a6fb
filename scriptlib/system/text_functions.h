// Text operations for scripts and for the program's own parsers: the ring of
// temporary texts, formatting, key lookups in settings-like text, replacement,
// trimming, file-name extensions and the decimal-comma CSV conversion.
// Owns the temporary text ring (20 x 1024 bytes) and the wide ring (4 x 1024).
// Runs on the GUI thread only: the rings and the static buffers are not guarded.
// Texts handed out here are never freed by callers and stay valid until their
// ring comes round again (19 further requests of the same ring).
#pragma once
#include <cstdarg>
#include <cstddef>

namespace scriptlib {

inline constexpr int kTempTextCount = 20;
inline constexpr int kTempTextSize = 1024;
inline constexpr int kWideTextCount = 4;
inline constexpr int kWideTextSize = 1024;

// Wide texts that `strw` returns: UTF-16 units, as the wide-character functions
// that scripts hand them to expect.
using WideChar = char16_t;

// ---- script functions (the names scripts use)

// Formats into a temporary text (at most 1023 characters). A null format gives "".
const char* strf(const char* format, ...);
const char* vstrf(const char* format, va_list args);

// The value after key in text (see findKey): blanks, tabs, '=' and ':' are
// skipped; a quoted value runs to the closing quote or the first control
// character, otherwise the run of value characters (isValueChar). At most 1023
// characters, in a temporary text. A missing key gives a copy of def, or "" when
// def is null or empty.
const char* strtext(const char* text, const char* key, const char* def);

// The number after key, on the key's line: characters up to the first number
// character are skipped, stopping at CR or LF; def when none is found.
double strvar(const char* text, const char* key, double def);

// Every occurrence of from replaced by to, in a temporary text of at most 1023
// characters. Null text gives null; an empty or null from copies the text.
const char* strx(const char* text, const char* from, const char* to);

// A temporary copy with every a replaced by b; null text gives null.
const char* strxc(const char* text, int a, int b);

// The part of text from first, at most count characters. Positions are clamped
// to the text: a first beyond the end takes the last character, a negative first
// or count counts as 0; an empty text gives "". Null text gives null.
const char* strmid(const char* text, int first, int count);

// Number of c in text (0 for a null text).
int strcount(const char* text, int c);

// The text as a wide text (UTF-8 decoded; a byte that is no valid UTF-8 counts
// as the character of its own value), at most 1023 units, in the wide ring.
// Null text gives null.
const WideChar* strw(const char* text);

// ---- the program's own text operations

// The next temporary text buffer (kTempTextSize bytes, not cleared).
char* tempText();

// Copies at most n - 1 characters of src and terminates dest (n < 1: nothing).
char* copyText(char* dest, const char* src, int n);

// Copies src up to (not including) the first c or its end, at most n - 1
// characters, and terminates dest. Returns dest.
char* copyUntilChar(char* dest, const char* src, int c, int n);

// Replaces every a by b in place; returns the number replaced.
int replaceChar(char* text, int a, int b);

// Writes text with every from replaced by to into dest (n bytes, always
// terminated, truncated when longer). An empty or null from copies the text.
char* replaceText(char* dest, int n, const char* text, const char* from, const char* to);

// Removes leading and trailing blanks in place; returns text, which now starts
// with the first non-blank.
char* trimBlanks(char* text);

// trimBlanks, then removes one leading double or single quote and one trailing
// quote of either kind, in place; returns text.
char* trimQuotes(char* text);

bool isNumberChar(int c);             // '+', '-', '.', '0'..'9'
bool isNumberText(const char* text);  // every character is one; "" counts
bool isValueChar(int c);              // codes 33..125 except '"', ';' and ','

// The position right after key in text, or null. An empty or null key matches
// at the start. An occurrence directly after '/' or '#' is commented out: the
// search goes on from the next line feed (none: not found).
const char* findKey(const char* text, const char* key);

// The position after the last '.' of name when the extension has at most 4
// characters; null otherwise.
const char* extensionOf(const char* name);

// A copy of name with its extension (see extensionOf) replaced by ext, in a
// static buffer of 1024 bytes that the next call overwrites; null when name has
// no extension.
const char* replaceExtension(const char* name, const char* ext);

// Decimal text of n in a static 64-byte buffer.
const char* intToText(int n);

// CSV line conversion to and from the decimal-comma form, in place. csvToLocal
// acts only with the "Comma" setting on: ',' to ';', then '.' to ','.
// csvFromLocal acts when the line holds a ';': ',' to '.', then ';' to ','.
char* csvToLocal(char* line, bool commaSetting);
char* csvToLocal(char* line);  // with the main window's "Comma" setting
char* csvFromLocal(char* line);

}  // namespace scriptlib
