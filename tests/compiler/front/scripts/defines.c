/* Covers constant, function-like, empty and token-pasting macros, then uses N again after its
   #undef. */
#define N 10
#define F(a, b) ((a) * (b))
#define EMPTY
#define CAT(x, y) x##y
int n = N;
double d = F( n , 2 );
EMPTY int CAT(va, lue);
#undef N
int m = N;
