// What the compiler and compiled scripts call back in the engine: the four
// host callbacks installed before every compile (messages, unresolved
// imports, printf texts, pragmas) and the two engine functions that generated
// code calls by itself (`compareStrings`, `paraNumber`) with the parameter
// words that `paraNumber` records. Every text goes through the message
// printer; nothing here throws. GUI thread (compiled code run by the
// debugger may call the printf sink from its own thread).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "engine/state/compiler_services.h"

namespace engine {

// The callbacks in the order SetHostCallbacks takes them.
HostCallbacks scriptHostCallbacks();

// onMessage: keeps the text (at most 255 characters) as the last compiler
// message and prints it (mode 1), after a line break when its first byte,
// read as a signed character, is above '.'. Returns 0: never asks the
// compiler to stop.
int32_t TAVRO_STDCALL compilerMessageOut(const char* text);
// The last text compilerMessageOut received ("" after clearCompilerMessage).
const char* lastCompilerMessage();
void clearCompilerMessage();

// onUndefinedFunction: returns undefinedFunctionCalled, after printing
// "\nUndefined function: <name>" (mode 0x40001) unless the main image
// exports `scriptVersion`.
void* TAVRO_STDCALL resolveUndefinedFunction(const char* name);
// What a call of an unresolved function reaches: "\nUndefined function
// called!" (mode 0x40001), result 0.
int undefinedFunctionCalled();

// onPrintf: a pointer value below 99999 prints "\nWrong printf parameters"
// (mode 0x40001); "#text" prints text with mode 0x66 (also at verbosity 0);
// "&text" writes text to the diagnostics output only; other texts print with
// mode 0x25. Returns 0.
int32_t TAVRO_STDCALL printfSink(const char* text);

// onPragma: takes the pragma's name and value and does nothing; returns 0.
int32_t TAVRO_STDCALL debugHookStub(const char* name, const char* value);

// Script function, also called by generated code for == and != between
// texts: 1 when both are given and equal ignoring letter case (ASCII) over
// at most their first 256 characters, else 0.
int compareStrings(const char* a, const char* b);

// Script function called by generated code before a call of a variadic
// engine function: signature holds three bits per argument (CHAR 1, SHORT 2,
// FIXED 3, LONG 4, FLOAT 5, DOUBLE 6, POINTER 7), count the number of
// arguments. Records both; returns count.
// The generated code pushes the arguments from the last to the first and
// shifts the word by three bits before adding each one's code, so the first
// argument ends in the lowest bits; the codes of arguments past the tenth
// have been shifted out.
int paraNumber(int signature, int count);
// The type code of argument `index` (0 = the first) in a recorded signature;
// `unknown` for an argument whose code was shifted out.
int argumentTypeCode(uint32_t signature, int index, int unknown);
// The next variable argument as a number, read by its type code: 1..4 an
// integer word, 5 a float (its own four bytes), 7 a pointer (gives 0), any
// other code the double that the declarations pass.
double variadicNumber(int type, va_list* args);
// The recorded count (-1 when none) and signature word.
int currentParameterNumber();
int secondParameterWord();
// Forgets the recorded words (count -1), as every release of the images does.
void resetParameterWords();
// The recorded layout for the variadic function being called, which takes
// it: later calls without a new paraNumber (a strategy library's) find none.
bool takeCallSignature(int* count, uint32_t* signature);

}  // namespace engine
