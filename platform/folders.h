// Program folder and path names. The program folder is where the running binary
// lies; all relative paths of the system are taken from it. Names that come from
// scripts, settings or files written for Windows may use '\\'; they are converted
// here and nowhere else.
#pragma once
#include <string>

namespace platform {

// Folder of the running binary (from /proc/self/exe), without a trailing '/'.
std::string programFolder();

// Full path of the running binary; "" when it can't be read.
std::string programPath();

// Makes the program folder the working folder; returns false when it can't.
bool enterProgramFolder();

// Returns the name with every '\\' turned into '/'.
std::string convertPath(const std::string& name);

// Converts a NUL-terminated name in place; returns it.
char* convertPathInPlace(char* name);

}  // namespace platform
