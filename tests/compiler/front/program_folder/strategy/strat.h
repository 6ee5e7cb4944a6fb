/* Gives STRAT the value 2; strat, differing in case, stays a variable. */
#define STRAT 2
int strat;
