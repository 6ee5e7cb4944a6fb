// File status and durable writes: what the engine's file functions need beyond
// standard C files. Paths are the system's own ('/'-separated; convert first).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Size in bytes and modification time in seconds since 1970 of a regular
// file; false when it can't be read.
bool fileStatus(const std::string& path, int64_t* size, int64_t* modified);

// Flushes the stream and asks the system to put the file's data on disk;
// false when either fails.
bool flushToDisk(FILE* file);

}  // namespace platform
