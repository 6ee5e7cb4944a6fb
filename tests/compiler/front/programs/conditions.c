// Plain C: built with g++ -m32, main returns 31.
int main()
{
	double half = 0.5;
	int r = 0;
	if (half) r = r + 1;
	if (!half) r = r + 100; else r = r + 2;
	if (half && r) r = r + 4;
	if (0.25 || 0) r = r + 8;
	if (r > 10) if (r < 5) r = 0; else r = r + 16;
	return r;
}
