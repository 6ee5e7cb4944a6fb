// The header's unclosed comment is reported in the header.
#include <default.c>
#include "unclosed_comment_in_header.h"

function run()
{
	BarPeriod = 60;
}
