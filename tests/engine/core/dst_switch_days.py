#!/usr/bin/env python3
# Prints the rows of kSwitchDays in time_zones_test.cpp: per year from 2000 to
# 2031, the local dates (month * 100 + day) on which daylight saving switches
# on and off in New York, London and Sydney, from the IANA rules that Python's
# zoneinfo carries.
import datetime as dt
import zoneinfo

ZONES = ("America/New_York", "Europe/London", "Australia/Sydney")


def switch_days(zone_name, year):
    """Local dates of the year's switch to summer time and back."""
    zone = zoneinfo.ZoneInfo(zone_name)
    t = dt.datetime(year, 1, 1, tzinfo=dt.timezone.utc)
    previous = t.astimezone(zone).dst()
    on = off = None
    while t.year == year:
        t += dt.timedelta(hours=1)
        local = t.astimezone(zone)
        if local.dst() != previous:
            if local.dst():
                on = on or local.date()
            else:
                off = off or local.date()
            previous = local.dst()
    return on, off


def mmdd(day):
    return day.month * 100 + day.day


for year in range(2000, 2032):
    row = [year]
    for name in ZONES:
        on, off = switch_days(name, year)
        row += [mmdd(on), mmdd(off)]
    print("    {%d, %d, %d, %d, %d, %d, %d}," % tuple(row))
