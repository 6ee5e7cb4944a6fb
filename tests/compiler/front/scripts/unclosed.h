/*
 * Ends with its #ifdef still open, so the conditional reaches past the declaration to the end of
 * the header.
 */
#ifdef NOPE
int hidden;
