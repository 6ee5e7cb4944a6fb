// Text helpers of the compiler: cutting texts at separators and at brackets,
// for the front end and the back end's readers alike. Pure functions on byte
// strings; nothing here keeps state or reports messages.
#pragma once
#include <string>
#include <vector>

// Cuts the text at every occurrence of the separator. All pieces are returned,
// the text after the last separator included, so a text that ends in the
// separator gives an empty last piece. An empty text or an empty separator
// gives no pieces.
std::vector<std::string> splitToVector(const std::string& text, const std::string& separator);

// Cuts the text at the separator into the caller's array. On entry count is the
// room of the array, on return the number of pieces stored; pieces past the
// room are dropped. With a null array only the pieces are counted. Returns count.
int splitToArray(const std::string& text, const std::string& separator,
                 std::string* array, int& count);

// Splits at the first opening and the last closing character of the two-
// character bracket text ("()" for example): head is the text before the
// opening one, inner the text between. Returns 1 when both occur in that order,
// else 0 with both outputs empty.
int splitAtBrackets(const std::string& text, const char* brackets,
                    std::string& head, std::string& inner);

// A real number written in the script's way ("1.5", ".5", "1e3", "2."),
// read in full double precision whatever the locale. False when the text
// does not start with a number.
bool readRealNumber(const std::string& text, double& value);
// The shortest text that reads back as the same double ("0.1", "3.5", "1e+20"),
// whatever the locale; with `decimals` > 0 a fixed-point text with that many
// digits after the point instead.
std::string realNumberText(double value, int decimals = 0);
