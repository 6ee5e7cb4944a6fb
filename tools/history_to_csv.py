#!/usr/bin/env python3
"""Writes the bars of a ".t6" history file between two times as a CSV file of
the form that the bundled script CsvToHistory reads: a header line, then one
bar a line, oldest first:

    Time,Open,High,Low,Close,Spread,Volume
    2023-12-29 00:01,1.06829,1.06833,1.06828,1.06832,0.00017,26

Time is the bar's end time in UTC. It made runtime/History/Sample.csv from the
synthetic history (tools/synthetic_history, seed 1):

    python3 tools/history_to_csv.py --from 2023-12-29 --to 2024-01-03 \
        --out runtime/History/Sample.csv \
        build/app/History/EURUSD_2023.t6 build/app/History/EURUSD_2024.t6
"""
import argparse
import datetime
import struct

RECORD = struct.Struct("<d6f")  # time (OLE date, UTC), high, low, open, close, spread, volume
OLE_EPOCH = datetime.datetime(1899, 12, 30)


def ole(text):
    return (datetime.datetime.fromisoformat(text) - OLE_EPOCH).total_seconds() / 86400.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="+", help="history files")
    parser.add_argument("--out", required=True, help="the CSV file to write")
    parser.add_argument("--from", dest="start", required=True, help="first time, YYYY-MM-DD[ HH:MM]")
    parser.add_argument("--to", dest="end", required=True, help="end time (excluded)")
    args = parser.parse_args()
    inputs, output = args.files, args.out
    start, end = ole(args.start), ole(args.end)
    bars = []
    for name in inputs:
        with open(name, "rb") as f:
            data = f.read()
        for offset in range(0, len(data) - RECORD.size + 1, RECORD.size):
            bar = RECORD.unpack_from(data, offset)
            if start <= bar[0] < end:
                bars.append(bar)
    bars.sort(key=lambda b: b[0])
    with open(output, "w", newline="\n") as f:
        f.write("Time,Open,High,Low,Close,Spread,Volume\n")
        for t, high, low, open_, close, spread, volume in bars:
            when = OLE_EPOCH + datetime.timedelta(days=t)
            when = (when + datetime.timedelta(seconds=30)).replace(second=0, microsecond=0)
            f.write("%s,%.5f,%.5f,%.5f,%.5f,%.5f,%d\n" % (when.strftime("%Y-%m-%d %H:%M"), open_, high,
                                                         low, close, spread, round(volume)))


if __name__ == "__main__":
    main()
