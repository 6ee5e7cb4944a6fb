#!/usr/bin/env python3
# Prints the switch days of daylight saving for time_zones_test.cpp: per year the
# local dates on which New York, London and Sydney switch on and off.
# Switch days (local date of the transition) from the IANA rules shipped with Python.
import zoneinfo, datetime as dt
def transitions(tzname, year):
    tz = zoneinfo.ZoneInfo(tzname)
    res=[]; d = dt.datetime(year,1,1,tzinfo=dt.timezone.utc); prev = d.astimezone(tz).dst()
    while d.year==year:
        nd = d+dt.timedelta(hours=1); cur = nd.astimezone(tz).dst()
        if cur!=prev: res.append((nd.astimezone(tz).date(), bool(cur)))
        prev=cur; d=nd
    on=[x for x,s in res if s][0]; off=[x for x,s in res if not s][0]
    return on, off
for y in range(2000,2032):
    row=[y]
    for tz in ("America/New_York","Europe/London","Australia/Sydney"):
        on,off=transitions(tz,y); row += [on.month*100+on.day, off.month*100+off.day]
    print("    {%d, %d, %d, %d, %d, %d, %d}," % tuple(row))
