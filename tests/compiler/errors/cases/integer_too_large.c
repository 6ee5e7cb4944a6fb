// An integer literal that does not fit in 32 bits.
function run()
{
	int small = 4294967295;
	int big = 4294967296;
}
