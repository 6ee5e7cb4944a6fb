// Time zones and daylight saving of the engine. Zones are whole hours from UTC:
// -12..12 observe daylight saving by zone group (Americas below -3, Europe and
// the like from -3 to 9, the southern hemisphere from 10 to 12); 13..23 mean
// zone - 24 hours without daylight saving. The switch days are computed from
// the groups' rules, never taken from the machine's time zone database, so a
// run gives the same times on every machine. Pure functions of their inputs.
#pragma once

namespace engine {

// First and last day (month * 100 + day) of a year's window of a zone group.
// In the northern groups the window is the daylight-saving period (from the
// switch day on, to the day before the switch back); in the southern group it
// is the standard-time period (from the day after the switch back to the
// switch day). The bounds may leave the month (331 + 1 is written 332, the day
// before 1101 is written 1100); comparisons are on the numbers.
struct DstWindow {
  int first;
  int last;
};

// Window of the group that contains zone, for the given year. Years outside
// 2000..2031 get the group's default window.
DstWindow dstWindow(int zone, int year);

// 1 when daylight saving holds in the zone on the UTC day of t, else 0; zones
// above 12 never observe it.
int isDaylightSaving(int zone, double t);

// Hours to add to UTC for the zone at time t: zone - 24 above 12, else zone
// plus the daylight-saving hour.
int zoneOffset(int zone, double t);

}  // namespace engine
