// Plain C: built with g++ -m32, main returns 43.
int main()
{
	int a = 7, b = 2;
	double x = 1.5;
	a += b * 3;
	a -= 1;
	a *= 2.5;
	x /= 4;
	b <<= 2;
	b |= 1;
	b %= 5;
	return a + b + (int)(x * 8) - 7 / 2 + (1 + 2) * 3;
}
