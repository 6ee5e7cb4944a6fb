// The type names that script function prototypes and scripts use. A `var` is
// a double; a series (`vars`) is a pointer to doubles, newest value first; a
// text (`string`) is a pointer to NUL-terminated 8-bit characters; a
// `function` is the address of a script function handed to the engine (a
// trade management function, for instance).

typedef double var;
typedef double* vars;
typedef char* string;
typedef void* function;
