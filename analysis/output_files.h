// File access of the analysis outputs (reports, plot export, status page,
// templates): opening by a program-relative name that may use '\\' through
// the engine's file opener, reading a whole small file, and the folder and
// file parts of a name.
// GUI thread only.
#pragma once

#include <cstdio>
#include <string>

#include "engine/assets/file_functions.h"  // FileRewrite: outputs written anew

namespace analysis {

// Opens the file with the engine's opener; on failure it prints "\nError 062:
// Can't open %s (%s)" with the name without folder and the reason ("No such
// file or directory"), unless silent, and returns null.
FILE* openOutputFile(const std::string& name, const char* mode, bool silent);

// Reads up to maxBytes of the file; false when it cannot be opened.
bool readFileText(const std::string& name, std::string& text, size_t maxBytes);

// The folder part of a name with its trailing '/' ("" without one), and the
// name without its folder.
std::string folderOf(const std::string& name);
std::string fileNameOf(const std::string& name);

// True when the file exists and can be read.
bool fileExists(const std::string& name);

}  // namespace analysis
