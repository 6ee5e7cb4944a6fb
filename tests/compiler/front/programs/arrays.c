// Plain C: built with g++ -m32, main returns 18.
int grid[2][3];
double weights[] = {0.5, 1.5, -2};
int main()
{
	int i = 1, j = 2, *p;
	grid[i][j] = 5;
	grid[0][1] = grid[i][j] * 2;
	p = &grid[0][0];
	p = p + 1;
	return *p + grid[1][2] + weights[i] * 2;
}
