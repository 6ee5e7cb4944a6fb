// Includes a header that does not exist.
#include <default.c>

#include "nothere.h"

function run() {}
