// Plain C: built with g++ -m32, main returns 48.
double scale(double v, double f) { return v * f; }
int scale(int v) { return v * 10; }
int sum3(int a, int b, int c) { return a + b + c; }
void nothing() { return; }
int main()
{
	int n = scale(4);
	double d = scale(2, 0.25);
	nothing();
	return n + sum3(1, 2, 3) + d * 4;
}
