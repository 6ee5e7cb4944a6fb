/* Supplies MIXED to includes.c, which names this header in lower case. */
#define MIXED 5
