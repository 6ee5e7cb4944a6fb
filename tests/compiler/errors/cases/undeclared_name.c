// A misspelt variable name on line 11.
function run()
{
	BarPeriod = 60;
	StartDate = 2020;
	EndDate = 2021;
	LookBack = 50;
	vars Price = series(priceClose(0), 0);
	var Fast = Price[0];
	var Slow = Price[1];
	if (Fast > Slwo)
		enterLong(0);
}
