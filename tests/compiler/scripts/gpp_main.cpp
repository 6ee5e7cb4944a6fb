// The main of a corpus script built by g++: the script's own main is renamed
// script_main; its result is printed after the script's output, on a line of
// its own, as the corpus test reads it.
#include <cstdio>

int script_main();

int main() {
  int result = script_main();
  std::fflush(stdout);
  std::printf("\nreturns: %d\n", result);
  return 0;
}
