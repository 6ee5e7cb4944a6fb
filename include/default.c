// What every script sees: the engine puts "#include <default.c>" in front of a
// script that includes nothing itself, and a script with includes of its own
// names it first. The order matters: the records before the prototypes that
// take them, the macros over `g` and the flags after every parameter name.

#include <types.h>
#include <records.h>
#include <functions.h>
#include <state.h>
#include <flags.h>
