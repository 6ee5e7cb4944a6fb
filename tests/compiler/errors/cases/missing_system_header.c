// Includes a C library header, which the program has not; the names the
// script then uses are not reported as well.
#include <stdio.h>

function run()
{
	printf("\nhello");
}
