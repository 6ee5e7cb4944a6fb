// Floats in a variable argument list travel as doubles, as C passes them:
// printf reads each float and every argument after it right, whether the
// float is a global, a local, an array element or a structure member read
// directly or through a pointer; a float passed to a fixed parameter keeps
// the parameter's type.
// expect: globals 1.500000 2 -0.25
// expect: record 1.1025 3 1.0995 2.5
// expect: pointer 1.1025 7.75 3 -0.25
// expect: text 0.125|9
// expect: parameter 3.375
// returns: 8
struct Record { float price; int lots; float stop; double value; };
float f = 1.5;
double half(double x)
{
	return x / 2;
}
int main()
{
	struct Record r;
	struct Record* p;
	float local;
	float array[2];
	float small;
	float* q;
	char buffer[32];
	local = -0.25;
	r.price = 1.1025;
	r.lots = 3;
	r.stop = 1.0995;
	r.value = 2.5;
	array[1] = 7.75;
	p = &r;
	q = &local;
	small = 0.125;
	printf("globals %f %d %.2f\n", f, 2, local);
	printf("record %.4f %d %.4f %.1f\n", r.price, r.lots, r.stop, r.value);
	printf("pointer %.4f %.2f %i %.2f\n", p->price, array[1], p->lots, *q);
	sprintf(buffer, "%.3f|%d", small, 9);
	printf("text %s\n", buffer);
	printf("parameter %.3f\n", half(array[1] - 1));
	return strlen(buffer) + 1;
}
