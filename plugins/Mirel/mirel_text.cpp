// Texts of the Mirel plug-in: instrument names, times of replies and
// requests, prices of order texts, numbers of replies. No state but the
// converted name and the counter currency of the last asset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>

#include "platform/clock.h"
#include "plugins/Mirel/mirel_session.h"
#include "plugins/common/ole_dates.h"

namespace mirel {

const char* instrumentName(const char* asset) {
  static char name[256];
  copyText(name, sizeof name, asset);
  for (char* c = name; *c; ++c)
    if (*c == '/') *c = '_';
  const char* slash = asset ? std::strrchr(asset, '/') : nullptr;
  copyText(session.counterCurrency, sizeof session.counterCurrency, slash ? slash + 1 : "USD");
  return name;
}

double parseTime(const char* text) {
  if (!text || !*text) return 0;
  if (!std::strchr(text, '-')) return plugin_common::oleFromUnixSeconds(std::strtod(text, nullptr));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) < 6) return 0;
  if (y >= 0 && y < 50) y += 2000;
  else if (y >= 50 && y < 100) y += 1900;
  struct tm fields {};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = h;
  fields.tm_min = mi;
  fields.tm_sec = s;
  return platform::oleFromTm(fields);
}

void dateFields(double date, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  // Cut, not rounded: a request up to "now" must not name the next second,
  // which the service takes for a time in the future. A date a millisecond
  // short of a second (a double's error) counts as that second.
  const int64_t seconds = static_cast<int64_t>(std::floor(plugin_common::unixSecondsFromOle(date) + 1e-3));
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  struct tm fields;
  platform::tmFromOle(plugin_common::kUnixEpochDate + static_cast<double>(days), &fields);
  *year = fields.tm_year + 1900;
  *month = fields.tm_mon + 1;
  *day = fields.tm_mday;
  *hour = static_cast<int>(rest / 3600);
  *minute = static_cast<int>(rest / 60 % 60);
  *second = static_cast<int>(rest % 60);
}

void formatPrice(char* out, size_t size, double price) {
  const char* format = price < 30 ? "%.4f" : price < 300 ? "%.2f" : "%.0f";
  std::snprintf(out, size, format, price);
}

}  // namespace mirel
