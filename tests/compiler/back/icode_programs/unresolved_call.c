/* Calls an undefined function; a result of 0 from it gives 5. */
long missingFunction(long a);
long callMissing(long a)
{
	return missingFunction(a) + 5;
}
