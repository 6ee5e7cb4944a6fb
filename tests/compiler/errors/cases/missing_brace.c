// The closing brace of run is missing: the error is on the last line that
// holds something, not past the end.
function run()
{
	BarPeriod = 60;
	StartDate = 2020;
	if (priceClose(0) > 1.0) {
		enterLong(0);
	}
	var x = 1;
	x = x + 1;
	printf("%f", x);


