// A real literal beyond the range of double.
function run()
{
	var x = 1e308;
	var y = 1e309;
}
