// Texts of numbers and formats for the lines the engine and analysis print
// (trade lines, the trade list, the log's bar and status lines): the bytes that
// snprintf makes, without the C library's formatter for the common cases.
// No state; any thread.
#pragma once
#include <cstdarg>
#include <cstddef>

namespace engine {

// snprintf(out, size, "%.*f", decimals, value), byte for byte, without the C
// library for the common case (finite values of up to about 14 digits,
// 0 to 9 decimals, not within a rounding error of a tie); other values go
// to snprintf itself. Returns the length that snprintf returns.
int writeFixed(char* out, int size, double value, int decimals);

// vsnprintf(out, size, format, args): the same bytes and result. Formats whose
// conversions are %s, %i, %d, %u, %c, %%, %f and %.Nf without flags or width
// (the log's lines) are put together by hand when the whole text fits; any
// other format, or a text that must be cut, goes to vsnprintf.
int formatTextV(char* out, size_t size, const char* format, va_list args);
int formatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace engine
