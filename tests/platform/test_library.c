/* A tiny shared library that dynamic_library_test opens and calls. */
int tavro_test_twice_plus_one(int x) { return 2 * x + 1; }
