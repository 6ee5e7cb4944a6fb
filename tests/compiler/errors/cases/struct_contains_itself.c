// A structure that holds itself by value would have no size.
typedef struct Node {
	int value;
	struct Node next;
} Node;

function run()
{
	Node* n = 0;
}
