/* Supplies both a macro and a global, so including it brings in definitions and ordinary text. */
#define ANGLE 1

int angle;
