// The front end's driver: one script (source text and file name) becomes the
// intermediate-code text, or the empty string when the compilation fails. A
// text that already is intermediate code passes through. Runs on the host's
// one working thread, one compilation at a time, on the process-wide compiler
// object (createCompiler must have run).
#pragma once
#include <cstdint>
#include <string>

class CCompiler;

// firstLine is the line number of the text's first line (below 1 when the
// host put lines in front of the script).
std::string CompileToICode(std::string source, std::string fileName, int32_t firstLine = 1);

// The part after a successful parse: the check of goto labels, local calls,
// the two blocks and the frame; the compiler object is reset. Returns the
// intermediate-code text, or the empty string when a label is missing.
std::string buildICodeText(CCompiler& compiler);

// Reads the file whole and compiles it. A file that cannot be read is a
// failed compilation (empty result), reported through the message path.
std::string compileLoadedSource(const std::string& path);

// The parser of the script language (grammar.y): 0 accepted, 1 stopped by an
// error, 2 stack overflow. It reads its tokens from the scanner.
int runParser();
// Syntax errors of the last parse.
int parserErrorCount();
