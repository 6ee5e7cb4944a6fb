/* Sets declarations around includes that bring in a malformed #define and an unclosed #ifdef, so
   text lost after either can be noticed. */
int a;
#include <bad_define.h>
#include <unclosed.h>
int b;
#include "nothere.h"
int c;
