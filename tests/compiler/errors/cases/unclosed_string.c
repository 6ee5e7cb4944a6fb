// A string without its closing quote runs on to the next quote of the file.
function main()
{
	printf("Start);
	NumYears = -1;
	printf("Done");
}
