/* Mixes double operators with sqrt and pow; equal arguments divide by zero. */
double norm(double x, double y)
{
	double s = x * x + y * y;
	return sqrt(s) / (x - y) + pow(x, 2.0) - 0.25;
}
