// The pattern method of the advise functions: the letter code that tells in
// which order a call's signals rank (per signal group) and which are equal,
// the training filter that keeps codes seen often enough with a good enough
// result, and the two forms of the trained rule: a function of script source
// ("int %s(double* sig)") or, in fast mode, a pattern list inside a comment of
// the rules text that the advise call searches as text. The code buffer and
// the condition text are process-wide and overwritten by each call.
// GUI thread only.
#pragma once

#include <string>

namespace analysis {

// The code of n signals (at most 20) under the method word's group count:
// letter 'A' + i names signal i ranking above the one before it, 'a' + i one
// equal to it (exactly, or by eqF with the fuzzy bit). Signals beyond the
// last whole group are not coded. The text stays valid until the next call.
const char* encodePattern(const double* signals, int n, int method);

// The rule condition of a code: per adjacent letter pair "sig[a]<sig[b]" or
// "eqF(sig[a]-sig[b])" joined by " && "; with the fuzzy bit
// "belowF(sig[a],sig[b])" or "eq0(sig[a]-sig[b])" joined by " * ".
// The text stays valid until the next call.
const std::string& buildPatternExpression(const char* code, int method);

// Trains on the sample text (lines "<code> <objective>") and appends the rule
// named ruleName to out; returns the number of patterns kept. Counted codes
// are marked in place with '!' in their first letter.
int writePatternList(std::string& out, char* samples, const std::string& ruleName, int method);

// Fast mode: the value of the list entry whose code is that of the signals,
// searched in the component's list that starts at listPosition (the rule
// name in the rules text) and ends at its closing '*'; 0 when not listed.
int matchPattern(const char* listPosition, const double* signals, int n, int method);

}  // namespace analysis
