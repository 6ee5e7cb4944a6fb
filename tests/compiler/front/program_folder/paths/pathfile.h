/* Gives scripts that include it the value 4 through PATHED. */
#define PATHED 4
