/*
 * Adds up macros expected from the included headers, so a header that is not read leaves its name
 * unreplaced.
 */
#include <angle.h>
#include "strat.h"
#include <progdefs.h>
#define PRAGMA_PATH "%EXE_DIR%\\paths\\"
#include "pathfile.h"
#include "STRAT.H"
#include <mixedcase.h>
int after = ANGLE + STRAT + PROG + PATHED + MIXED;
