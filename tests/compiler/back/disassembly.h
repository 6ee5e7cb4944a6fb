// Disassembly of machine code for the code generator's tests, through
// objdump from binutils (32-bit x86, Intel syntax). Instruction texts are
// normalised: single spaces, and the target of a jump or call written as
// "rel:N", the signed distance from the end of the instruction, so texts do
// not depend on where the bytes sit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace disassembly {

// True when objdump can be run.
bool available();

// The instructions of each chunk, joined with "; ". The chunks are
// disassembled in one run of objdump; a chunk whose last instruction runs past
// its end gets the marker "<overrun>".
std::vector<std::string> disassembleChunks(const std::vector<std::vector<uint8_t>>& chunks);

std::string disassemble(const std::vector<uint8_t>& bytes);

}  // namespace disassembly
