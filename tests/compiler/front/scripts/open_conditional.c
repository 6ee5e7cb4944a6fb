/* Leaves an #ifndef open at the end of the input; X has no definition here, so b is read. */
int a;
#ifndef X
int b;
