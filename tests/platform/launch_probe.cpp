// launch_probe [--exit <n>] [arguments...]
//
// The program that the launcher's tests start: it appends its arguments
// (argv[1] on), each in square brackets on a line of its own, after a line
// "args <count>", to the file named by LAUNCH_PROBE_OUT (default
// "launch_probe.txt" in its working folder), then ends with exit status n (0
// without "--exit").
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* name = std::getenv("LAUNCH_PROBE_OUT");
  FILE* out = std::fopen(name && *name ? name : "launch_probe.txt", "a");
  if (!out) return 100;
  std::fprintf(out, "args %d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(out, "[%s]\n", argv[i]);
  std::fclose(out);
  return argc > 2 && std::strcmp(argv[1], "--exit") == 0 ? std::atoi(argv[2]) : 0;
}
