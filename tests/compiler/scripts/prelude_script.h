// Declarations a corpus script sees when the compiler library compiles it:
// the C run-time functions of the built-in table that the scripts call, and
// the host functions that the test registers by name.
int printf(char* format, ...);
int sprintf(char* buffer, char* format, ...);
int strlen(char* text);
char* strcpy(char* to, char* from);
char* strcat(char* to, char* from);
int strcmp(char* a, char* b);
double sqrt(double x);
double pow(double x, double y);
double floor(double x);
double fabs(double x);
int labs(int n);
int __stdcall hostScale(int n, double factor);
double hostMean(double a, double b, int weight);
int hostCount(int step);
