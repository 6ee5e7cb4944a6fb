// Not C: pointers to structures initialised in their declaration are checked
// variables; their data reaches the back end's data checker.
typedef struct Config { int size; double rate; char* name; int data[4]; } Config;
int table[4];
double level;
Config* fromText = "size=3;rate=2";
Config* fromMembers = { size = 0x10; rate = -1; name = "abc"; data = table; }
Config* pointers = { name = 0; data = level; }
int main()
{
	static Config* local = "local";
	return fromMembers->size + local->size;
}
