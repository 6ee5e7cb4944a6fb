// A library that scripts name in API definitions. Built as "scriptfixture.so"
// beside the test binaries, which is their program folder.
extern "C" int fixtureAnswer(int x) { return x * 3 + 1; }
