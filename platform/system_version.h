// The operating system's name and version, as the kernel reports them.
#pragma once
#include <string>

namespace platform {

struct SystemVersion {
  std::string name;     // "Linux"
  std::string release;  // "6.1.0-18-686-pae"
  int major = 0;        // the leading numbers of the release: 6, 1, 0
  int minor = 0;
  int build = 0;
};

// Empty names and zeros when the system can't tell.
SystemVersion systemVersion();

}  // namespace platform
