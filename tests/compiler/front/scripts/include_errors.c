int a;
#include "nothere.h"
#include <bad_define.h>
#include <unclosed.h>
int b;
