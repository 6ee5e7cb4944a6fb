// Plain C: built with g++ -m32, main returns 1174.
int classify(int n)
{
	int r = 0;
	switch (n) {
	case 1:
	case 2:
		r = 10;
		break;
	case 3:
		r = 30;
	case 4:
		r += 4;
		break;
	// default stands before case 5 and falls into it, so classify(9) gives 100 + 5 = 105.
	default:
		r = 100;
	case 5:
		r += 5;
	}
	return r;
}
int main()
{
	int i, total = 0;
	char c = 'b';
	for (i = 0; i < 7; i++) {
		switch (i) {
		case 6:
			// Continues the for loop, so 6 adds nothing, not even the 1 after the switch.
			continue;
		case 0:
			total += classify(9);
			break;
		default:
			total += classify(i);
		}
		total += 1;
	}
	switch (c) { case 'a': total += 1000; break; case 'b': total += 2000; }
	return total - 2000 + 1000;
}
