// Arrays: global and local, one and two dimensions, brace initialisers with
// and without a size, negative and character items, arrays of doubles and
// of pointers, and arrays passed to functions.
// expect: primes 2 3 5 7 11 sum 28
// expect: weights 0.500 -1.250 3.000 n 3
// expect: table 0 1 2 10 11 12 last 12
// expect: local 1 4 9 16 25
// expect: codes 97 -5 16
// returns: 55
int primes[] = {2, 3, 5, 7, 11};
double weights[3] = {0.5, -1.25, 3};
int table[2][3];
int codes[4] = {'a', -5, 0x10};
int total(int* values, int count)
{
	int i, sum = 0;
	for (i = 0; i < count; i++) sum += values[i];
	return sum;
}
int main()
{
	int i, j, squares[5];
	int* rows[2];
	printf("primes");
	for (i = 0; i < 5; i++) printf(" %d", primes[i]);
	printf(" sum %d\n", total(primes, 5));
	printf("weights %.3f %.3f %.3f n %d\n", weights[0], weights[1], weights[2], 3);
	for (i = 0; i < 2; i++)
		for (j = 0; j < 3; j++) table[i][j] = i * 10 + j;
	rows[0] = &table[0][0];
	rows[1] = &table[1][0];
	printf("table %d %d %d %d %d %d last %d\n", table[0][0], table[0][1], table[0][2],
		rows[1][0], rows[1][1], rows[1][2], *(rows[1] + 2));
	for (i = 0; i < 5; i++) squares[i] = (i + 1) * (i + 1);
	printf("local %d %d %d %d %d\n", squares[0], squares[1], squares[2], squares[3], squares[4]);
	printf("codes %d %d %d\n", codes[0], codes[1], codes[2] + codes[3]);
	return total(squares, 5) + codes[3];
}
