// The scanner's input layer: the stack of input buffers that feed the scanner
// (the script text, included files, macro expansions), reading and pushing back
// single characters, and releasing the buffers after a parse. Implemented
// beside the generated scanner, whose buffers these are. Problems of the layer
// are reported through the compiler's message hook; nothing stops the program.
#pragma once
#include <cstddef>
#include <string>

// Makes the text the scanner's one input (after releasing any earlier ones).
void startScannerOnText(const std::string& text);
// Keeps the current input on the input-state stack and makes the text the
// input; the scanner goes on with it at once.
void pushScannerInput(const std::string& text);
// Ends the current input and goes on with the one below it. Returns false, and
// changes nothing, when the input-state stack is empty.
bool popScannerInput();
// Number of inputs kept on the input-state stack.
size_t scannerInputDepth();
// The next character (0..255) of the current input, going on with outer inputs
// as inner ones end; -1 at the real end.
int scannerInput();
// Puts one character back before the current position and returns true. When
// the buffer has no room, "flex scanner push-back overflow" goes to the
// message hook, the character is dropped and the result is false.
bool scannerPushBack(int c);
// Frees every input buffer and empties the input-state stack.
void releaseScannerBuffers();
