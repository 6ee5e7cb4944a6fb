/* Follows a valid declaration with a #define whose name is a number instead of an identifier. */
int inner;
#define 5 x
