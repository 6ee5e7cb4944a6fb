// A script function called with too few parameters: the message shows how
// it is declared.
function run()
{
	vars Price = series(priceClose());
}
