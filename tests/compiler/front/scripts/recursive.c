/* Defines a macro whose text contains its own name, so repeated replacement would never end: R +
   1, R + 1 + 1 and so on. */
#define R R + 1
int r = R;
