// The semicolon is missing on line 11; the parser notices at the next token,
// two lines further down, and names both lines.
function run()
{
	BarPeriod = 60;
	vars Price = series(priceClose(0), 0);
	var Fast = EMA(Price, 10);
	var Slow = EMA(Price, 50);
	if(Fast > Slow)
		enterLong(0);
	Stop = 0.01

	// a comment line does not count
	TakeProfit = 0.02;
}
