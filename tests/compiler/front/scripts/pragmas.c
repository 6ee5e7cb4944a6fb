#pragma ZERO
#pragma API MessageBoxA;user32!MessageBoxA
#pragma once
#pragma warning 5 // keep it quiet
#define PRAGMA_POINTER
#define PRAGMA_DEFAULT 1
#define PRAGMA_OWN value
#define PRAGMA_API Sleep;kernel32!Sleep
int p;
