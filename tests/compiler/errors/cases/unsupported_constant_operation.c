// A remainder of two real constants has no meaning.
function run()
{
	var half = 0.5;
	int rest = 7.5 % 2;
}
