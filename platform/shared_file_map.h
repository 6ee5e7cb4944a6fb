// Files mapped into memory and shared by the Tavro processes of one user:
// the per-user folder they live in and the mapping itself. Files are created
// readable and writable by their owner only, and no path here ever follows a
// symbolic link.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The per-user folder for shared files: $XDG_RUNTIME_DIR/tavro, else
// /tmp/tavro-<uid>; created with mode 0700 when missing and accepted only as
// a real folder owned by the user and closed to others. "" when there is none.
std::string sharedFilesFolder();

struct SharedFileView {
  void* address = nullptr;
  size_t size = 0;  // bytes mapped: the whole file
};

enum class SharedFileResult {
  kOk,
  kCannotExamine,  // the path exists but can't be examined, or isn't a regular file
  kCannotOpen,     // the file can't be opened or created
  kCannotFill,     // a new file couldn't be zero-filled
  kCannotMap,      // the mapping failed
};

// Opens the file at path, or creates it (mode 0600) zero-filled in blocks of
// 1024 bytes, (size >> 10) + 1 of them, and maps the whole file shared for
// reading and writing. An existing file smaller than size is grown the same
// way; when that fails it is mapped as it is (view->size tells). Returns kOk
// with view filled, else the failing step with view empty.
SharedFileResult mapSharedFile(const std::string& path, uint64_t size, SharedFileView* view);

// Unmaps a view; an empty view is ignored. The view is empty afterwards.
void unmapSharedFile(SharedFileView* view);

}  // namespace platform
