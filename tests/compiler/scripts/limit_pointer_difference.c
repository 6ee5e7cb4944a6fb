// Not C as the compiler takes it: two pointers cannot be subtracted, so the
// script never loads.
// fails: Syntax error: Wrong type SUB:POINTER:POINTER:POINTER
int values[4];
int main()
{
	int* p = &values[3];
	int* q = values;
	return p - q;
}
