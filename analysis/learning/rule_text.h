// Formatted appends to a growing text, shared by the writers of rule source.
// Any length fits: the text grows as needed. GUI thread only.
#pragma once

#include <string>

namespace analysis {

// Appends the printf-formatted text to out.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace analysis
