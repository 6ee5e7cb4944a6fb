// Pointers moved by constant and computed indexes (elements of 1, 2, 4, 8
// and 12 bytes, negative and zero indexes, subtraction) and constants stored
// through pointers into structure members, as a strategy sets its run
// parameters through the global record and reads its series.
// expect: steps 2.500000 7.500000 7.500000 300 67 16 7
// expect: members 240 2019 -500 100 3.000000
// expect: computed 10.000000 4 400 68 43
// returns: 7
typedef struct { int period; int start; double stop; int plot; int look; } Record;
typedef struct { int id; double w; } Item;
Record record;
Record* G;
double closes[8];
short wide[6];
char letters[5];
Item items[4];

int main()
{
	double* price; short* s; char* c; Item* it; int* n; int i, k;
	for (i = 0; i < 8; i++) closes[i] = i * 2.5;
	for (i = 0; i < 6; i++) wide[i] = i * 100;
	for (i = 0; i < 5; i++) letters[i] = 'A' + i;
	for (i = 0; i < 4; i++) { items[i].id = i * 8; items[i].w = i + 0.5; }
	price = closes + 1;
	s = wide + 5;
	c = letters;
	it = &items[3];
	n = &record.plot;
	printf("steps %f %f %f %d %d %d %d\n", price[0], price[2], *(price + 2), s[-2], c[2],
		(it - 1)->id + (it - 3)->id, it[0].id - (it - 2)->id - 9);
	G = &record;
	G->period = 240;
	G->start = 2019;
	G->plot = -500;
	G->look = 100;
	G->stop = 3 * price[0] - 4.5;
	printf("members %d %d %d %d %f\n", record.period, record.start, *n, record.look, record.stop);
	k = 0;
	for (i = 1; i < 5; i++) k += price[i - 1] > 2 * i;
	i = 3;
	printf("computed %f %d %d %d %d\n", price[i], k, s[i - 4], c[i], (it - i)->id + c[i - 3] - 22);
	return k + 3;
}
