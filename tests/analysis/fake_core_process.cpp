// Stand-in for a training process in the analysis tests: appends its argument
// vector (program included, each argument followed by a NUL byte, the record
// by a newline) to the file named in FAKE_CORE_RECORD, then sleeps for
// FAKE_CORE_SLEEP_MS milliseconds when that is set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const char* record = std::getenv("FAKE_CORE_RECORD");
  if (!record) return 2;
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + '\0';
  text += '\n';
  FILE* f = std::fopen(record, "ab");
  if (!f) return 3;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  if (const char* ms = std::getenv("FAKE_CORE_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  return 0;
}
