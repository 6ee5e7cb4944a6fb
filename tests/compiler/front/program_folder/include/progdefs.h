/* Gives scripts that include it the value 3 through PROG. */
#define PROG 3
