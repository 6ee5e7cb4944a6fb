// Runs objdump over a temporary file and parses its listing.
#include "disassembly.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace disassembly {

namespace {

// One decoded instruction. Its end, address + length, is what relativeTargets measures jumps from
// and what the overrun check compares with the end of a chunk.
struct Listed {
  uint32_t address = 0;
  size_t length = 0;
  std::string text;
};

std::string collapseSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // Testing for an empty result drops leading blanks as well as repeated ones; at most one
    // trailing blank is left for the loop below.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Listing lines are "addr:\tbytes\tmnemonic operands"; an instruction longer
// than seven bytes continues on lines without a mnemonic.
std::vector<Listed> runObjdump(const std::vector<uint8_t>& bytes) {
  // A writable array, because mkstemp replaces the X's in place and the finished name is needed
  // again for objdump and unlink.
  char path[] = "/tmp/tavro_disasm_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    unlink(path);
    return {};
  }
  close(fd);
  // A raw binary has no section marked as code, so -D is needed to have everything disassembled.
  const std::string command = std::string("objdump -D -b binary -mi386 -M intel ") + path + " 2>/dev/null";
  std::vector<Listed> listing;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      std::string text(line);
      const size_t colon = text.find(":\t");
      if (colon == std::string::npos) continue;
      char* end = nullptr;
      const unsigned long address = strtoul(text.c_str(), &end, 16);
      // The number must end exactly at the colon, so a line with other text before ":\t" is not
      // taken for an instruction.
      if (end != text.c_str() + colon) continue;
      const std::string rest = text.substr(colon + 2);
      const size_t tab = rest.find('\t');
      const std::string hex = rest.substr(0, tab);
      size_t count = 0;
      // Counts pairs of hex digits: "0f 0b " gives 2. The extra ++i keeps the second digit of a
      // pair from starting another one.
      for (size_t i = 0; i + 1 < hex.size(); ++i)
        if (isxdigit(static_cast<unsigned char>(hex[i])) && isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
          ++count;
          ++i;
        }
      // A line without a mnemonic only adds its bytes to the instruction before it, so that
      // instruction's length covers all its lines.
      if (tab == std::string::npos || collapseSpaces(rest.substr(tab + 1)).empty()) {
        if (!listing.empty()) listing.back().length += count;
        continue;
      }
      Listed item;
      item.address = static_cast<uint32_t>(address);
      item.length = count;
      item.text = collapseSpaces(rest.substr(tab + 1));
      listing.push_back(item);
    }
    pclose(pipe);
  }
  unlink(path);
  return listing;
}

// "je 0x1f" at 0x13, 2 bytes long, becomes "je rel:10".
std::string relativeTargets(const Listed& item) {
  const std::string& text = item.text;
  const size_t space = text.find(' ');
  if (space == std::string::npos) return text;
  const std::string mnemonic = text.substr(0, space);
  const std::string operand = text.substr(space + 1);
  const bool branch = mnemonic[0] == 'j' || mnemonic == "call" || mnemonic.rfind("loop", 0) == 0;
  // Only a plain address is rewritten. An indirect operand such as "DWORD PTR [eax]" keeps its
  // text, as it names no target to measure to.
  if (!branch || operand.rfind("0x", 0) != 0 || operand.find_first_of(" ,[") != std::string::npos) return text;
  const long target = static_cast<long>(strtoul(operand.c_str(), nullptr, 16));
  // Backward targets come out negative: 0x10 seen from 2 bytes at 0x13 is 16 - 21 = -5.
  const long rel = target - static_cast<long>(item.address + item.length);
  return mnemonic + " rel:" + std::to_string(rel);
}

}  // namespace

bool available() { return system("objdump --version >/dev/null 2>&1") == 0; }

std::vector<std::string> disassembleChunks(const std::vector<std::vector<uint8_t>>& chunks) {
  // ud2 between chunks brings objdump back in step should a chunk be cut.
  std::vector<uint8_t> all;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const auto& chunk : chunks) {
    const uint32_t start = static_cast<uint32_t>(all.size());
    all.insert(all.end(), chunk.begin(), chunk.end());
    // The range is half open and leaves out the ud2: chunks of 3 and 5 bytes get [0, 3) and [5,
    // 10).
    ranges.emplace_back(start, static_cast<uint32_t>(all.size()));
    all.push_back(0x0F);
    all.push_back(0x0B);
  }
  const std::vector<Listed> listing = runObjdump(all);
  // One entry per chunk from the start, so the result keeps its size even if the listing is empty.
  std::vector<std::string> out(chunks.size());
  // Shared by all chunks: ranges and listing both ascend, so one pass is enough.
  size_t next = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    std::string joined;
    while (next < listing.size() && listing[next].address < ranges[c].first) ++next;
    while (next < listing.size() && listing[next].address < ranges[c].second) {
      if (!joined.empty()) joined += "; ";
      joined += relativeTargets(listing[next]);
      // The bytes B8 01 02 begin a five-byte mov that takes in the ud2 as well: it ends at 5, past
      // the chunk's end at 3.
      if (listing[next].address + listing[next].length > ranges[c].second) joined += " <overrun>";
      ++next;
    }
    out[c] = joined;
  }
  return out;
}

// front() is valid even for no bytes, since one chunk always gives one entry.
std::string disassemble(const std::vector<uint8_t>& bytes) { return disassembleChunks({bytes}).front(); }

}  // namespace disassembly
