// A block comment that is never closed swallows the rest of the script; it
// is reported on the line where it opens, not where the parser runs dry.
function run()
{
	/* the stop distance
	Stop = 10;
	enterLong(0);
}
