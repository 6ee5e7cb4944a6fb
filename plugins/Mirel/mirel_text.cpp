// Texts of the Mirel plug-in: instrument names, times of replies and
// requests, prices of order texts, numbers of replies. No state but the
// converted name and the counter currency of the last asset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

#include "plugins/Mirel/mirel_session.h"
#include "plugins/common/ole_dates.h"

namespace mirel {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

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
  return plugin_common::kUnixEpochDate + static_cast<double>(daysFromCivil(y, mo, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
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
  civilFromDays(days, year, month, day);
  *hour = static_cast<int>(rest / 3600);
  *minute = static_cast<int>(rest / 60 % 60);
  *second = static_cast<int>(rest % 60);
}

void formatPrice(char* out, size_t size, double price) {
  const char* format = price < 30 ? "%.4f" : price < 300 ? "%.2f" : "%.0f";
  std::snprintf(out, size, format, price);
}

}  // namespace mirel
