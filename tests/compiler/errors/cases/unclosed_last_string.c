// The last string of the file lacks its closing quote: no quote follows.
function main()
{
	NumYears = -1;
	printf("Done);
}
