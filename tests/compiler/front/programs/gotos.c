// Plain C: built with g++ -m32, main returns 76.
int main()
{
	int i = 0, n = 0, again = 100;
	if (again != 100) goto done;
again:
	i++;
	{
		if (i < 3) goto again;
		if (i > 20) goto done;
	}
	if (n > 4) goto done;
	n = n + i;
	goto again;
done:
	return n * 10 + i + again - 100 + 1;
}
