/* Stand-in of the R bridge library for the shutdown test: RDeinit writes the
   session handle it was given to "r_deinit.txt" in the working folder. */
#include <stdio.h>

void RDeinit(int session) {
  FILE* f = fopen("r_deinit.txt", "w");
  if (f) {
    fprintf(f, "%d", session);
    fclose(f);
  }
}
