// The compute loop of the generated-code benchmark (generated_code_bench):
// two smoothed averages over an array of prices, a crossing count, a sum of
// products and an integer checksum, Rounds times over the array. The inner
// loop is what the benchmark counts instructions of.
// expect: crosses 196 sum 32976600.000000 fast 101.503551 slow 101.190047 check 2736
// returns: 96
int Rounds = 10;
double Prices[256];
int Steps[256];
int main()
{
	int r, i, n = 256, crosses = 0, check = 0;
	double sum = 0, fast = 0, slow = 0;
	for (i = 0; i < n; i++) {
		Prices[i] = 100 + (i % 17) * 0.25 - (i % 5) * 0.5;
		Steps[i] = i % 7 - 3;
	}
	for (r = 0; r < Rounds; r++) {
		for (i = 1; i < n; i++) {
			fast = fast + (Prices[i] - fast) * 0.2;
			slow = slow + (Prices[i] - slow) * 0.05;
			if (fast > slow && Prices[i - 1] < Prices[i]) crosses++;
			sum += Prices[i] * i;
			check = (check + Steps[i] * 3 + i) % 4096;
			if (check < 0) check = -check;
		}
	}
	printf("crosses %d sum %f fast %f slow %f check %d\n", crosses, sum, fast, slow, check);
	return crosses % 100;
}
