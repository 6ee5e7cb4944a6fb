// The system version from uname.
#include "platform/system_version.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

SystemVersion systemVersion() {
  SystemVersion v;
  struct utsname u;
  if (uname(&u) != 0) return v;
  v.name = u.sysname;
  v.release = u.release;
  std::sscanf(u.release, "%d.%d.%d", &v.major, &v.minor, &v.build);
  return v;
}

}  // namespace platform
