// The instructions a command runs, for the benchmarks' counts beside their
// times: a count is the same for the same program and input whatever else the
// machine does, a time is not. Where the machine runs i386 code itself,
// callgrind counts them; where qemu-user runs it (callgrind can't run i386
// code there), the emulator's own trace counts the guest's instructions.
//
// A command is built as "... " + countingPrefix() + "program arguments": the
// counter runs the program and writes what it counted to descriptor 3, which
// countInstructions reads (the program's own output is thrown away).
#pragma once

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tavro_test {

// A 32-bit program sees "x86_64" where the kernel runs it, "i686" (or
// "i386") where qemu-user emulates it.
inline bool i386Emulated() {
  utsname host{};
  return uname(&host) == 0 && std::strcmp(host.machine, "x86_64") != 0;
}

// The counting program, for "is it installed", and what its counts are.
inline const char* instructionCounter() { return i386Emulated() ? "qemu-i386" : "valgrind"; }
inline const char* instructionCountKind() {
  return i386Emulated() ? "guest instructions, qemu-user's trace" : "callgrind";
}

inline bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}
inline bool counterInstalled() { return installed(instructionCounter()); }

// What runs a program under the counter: the program and its arguments follow.
inline std::string countingPrefix() {
  // The trace lists each block's instructions when the emulator translates
  // the block ("IN:", then a line an instruction) and names the block each
  // time it runs ("Trace", its address between the first two slashes);
  // unchained, so that every run of a block is named.
  return i386Emulated() ? "qemu-i386 -d in_asm,exec,nochain -D /dev/fd/3 "
                        : "valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-fd=3 ";
}

// The instructions counted for a command built with countingPrefix; 0 when
// the command failed or nothing was counted. The emulator's trace (a line for
// every block run, tens of millions for a run of the program) is summed up
// by awk on the host: this process may itself run emulated.
inline double countInstructions(const std::string& command) {
  // Each block's instructions from its translation; each "Trace" line adds
  // those of the block it names. The command's exit status comes last.
  const char* const sum = i386Emulated()
      ? "awk '/^IN:/ { listing = 1; block = \"\"; next } "
        "listing && /^0x/ { if (block == \"\") { block = substr($1, 3, length($1) - 3); size[block] = 0 } "
        "size[block]++; next } "
        "{ listing = 0 } "
        "/^Trace / { split($4, at, \"/\"); total += size[at[2]] } "
        "/^exit / { status = $2 } "
        "END { printf \"%.0f %d\\n\", total, status }'"
      : "awk '/Collected : / { total = $NF } /^exit / { status = $2 } END { printf \"%.0f %d\\n\", total, status }'";
  FILE* counts = popen(("{ (" + command + ") 3>&1 > /dev/null 2>&1; echo exit $?; } | " + sum).c_str(), "r");
  if (!counts) return 0;
  double total = 0;
  int status = -1;
  if (std::fscanf(counts, "%lf %d", &total, &status) != 2) status = -1;
  pclose(counts);
  return status == 0 ? total : 0;
}

}  // namespace tavro_test
