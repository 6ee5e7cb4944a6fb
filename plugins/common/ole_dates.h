// OLE dates (days since 1899-12-30, the host's time) and Unix times (since
// 1970-01-01 UTC, the brokers' time), for every plug-in: the one place of
// the epoch's OLE date.
#ifndef TAVRO_PLUGINS_COMMON_OLE_DATES_H
#define TAVRO_PLUGINS_COMMON_OLE_DATES_H

namespace plugin_common {

inline constexpr double kUnixEpochDate = 25569.0;  // 1970-01-01 as an OLE date
inline constexpr double kSecondsPerDay = 86400.0;

// The OLE date of a Unix time in seconds (fractions kept).
inline double oleFromUnixSeconds(double seconds) { return seconds / kSecondsPerDay + kUnixEpochDate; }
// The OLE date of a Unix time in milliseconds (fractions kept).
inline double oleFromUnixMs(double ms) { return ms / (kSecondsPerDay * 1000.0) + kUnixEpochDate; }
// The Unix time in seconds of an OLE date, with fractions.
inline double unixSecondsFromOle(double date) { return (date - kUnixEpochDate) * kSecondsPerDay; }

}  // namespace plugin_common

#endif
