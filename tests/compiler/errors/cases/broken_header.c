// Includes a header with an error in it: the message names the header.
#include <default.c>
#include "broken_header.h"

function run()
{
	BarPeriod = 60;
}
