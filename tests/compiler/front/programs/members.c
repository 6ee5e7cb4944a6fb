// Plain C: built with g++ -m32, main returns 1841.
struct Point { int x; double y; int v[3]; long m[2][3]; };
typedef struct Node { int value; struct Point at; struct Node* next; } Node;
struct Point origin;
Node nodes[3];
// Follows next until it is null, so the last node must end the list with 0; a null first gives 0.
int sum(Node* first)
{
	int total = 0;
	while (first) {
		total += first->value + first->at.x;
		first = first->next;
	}
	return total;
}
int main()
{
	struct Point* p = &origin;
	Node* n;
	origin.x = 4;
	p->y = 2.5;
	p->v[2] = 7;
	origin.m[1][2] = p->v[2] * 100;
	(*p).x = (*p).x + 1;
	nodes[0].next = &nodes[1];
	nodes[1].next = &nodes[2];
	nodes[2].next = 0;
	n = &nodes[0];
	n->value = 1;
	n->next->value = 10;
	nodes[2].value = 100;
	nodes[2].at.x = 1000;
	nodes[1].at.x = origin.x;
	// The list gives 1 + (10 + 5) + (100 + 1000) = 1116, the matrix cell 700, and 5 * 2.5 * 2 adds
	// 25: 1841.
	return sum(nodes) + origin.m[1][2] + p->x * p->y * 2;
}
