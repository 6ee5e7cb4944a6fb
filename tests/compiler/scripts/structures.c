// Structures: members of every kind, nested structures, arrays of structures,
// array members of one and two dimensions, pointers to structures, a linked
// list, structures passed by pointer, and the sizes of packed structures.
// expect: point 3 4.500 5
// expect: box 1 2 11 12 12.500
// expect: grid 0 5 10 17
// expect: list 1 2 3 sum 6
// expect: moved 8 9.500
// expect: sizes 12 60
// returns: 17
typedef struct Point { int x; double y; } Point;
struct Box { Point corner; Point far; int tags[3]; int grid[2][3]; };
typedef struct Node { int value; struct Node* next; } Node;
Node nodes[3];
struct Box box;
void move(Point* p, int dx, double dy)
{
	p->x += dx;
	p->y = p->y + dy;
}
int listSum(Node* first)
{
	int sum = 0;
	while (first) {
		sum += first->value;
		first = first->next;
	}
	return sum;
}
int main()
{
	Point p;
	Node* n;
	int i, j;
	p.x = 3;
	p.y = 4.5;
	printf("point %d %.3f %d\n", p.x, p.y, p.x + 2);
	box.corner.x = 1;
	box.corner.y = 2;
	box.far.x = box.corner.x + 10;
	box.far.y = box.far.x + 1.5;
	for (i = 0; i < 3; i++) box.tags[i] = 11 + i;
	printf("box %d %.0f %d %d %.3f\n", box.corner.x, box.corner.y, box.tags[0], box.tags[1],
		box.far.y);
	for (i = 0; i < 2; i++)
		for (j = 0; j < 3; j++) box.grid[i][j] = i * 5 + j * 5;
	printf("grid %d %d %d %d\n", box.grid[0][0], box.grid[0][1], box.grid[1][1],
		box.grid[1][2] + box.grid[0][1] - 3);
	for (i = 0; i < 3; i++) {
		nodes[i].value = i + 1;
		if (i < 2) nodes[i].next = &nodes[i + 1];
	}
	n = &nodes[0];
	printf("list %d %d %d sum %d\n", n->value, n->next->value, n->next->next->value,
		listSum(nodes));
	move(&p, 5, 5);
	printf("moved %d %.3f\n", p.x, p.y);
	printf("sizes %d %d\n", _sizeof(Point), _sizeof(struct Box));
	return p.x + box.corner.x + box.far.x - 3;
}
