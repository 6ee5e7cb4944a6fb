#!/usr/bin/env python3
# Writes the binary seeds of the fuzz targets (the text seeds are written by
# hand): tests/fuzz/seeds/history/*.bin (a pick byte, then history records of
# each kind) and tests/fuzz/seeds/compiled_code/*.x (LZSS streams of small
# images). Run from anywhere; the output is the same every time.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
JAN_2020 = 43831.0  # OLE date of 2020-01-01


def write(folder, name, data):
    path = os.path.join(here, "seeds", folder, name)
    with open(path, "wb") as f:
        f.write(data)


def bars(count, start=JAN_2020 + 300):
    out = b""
    for i in range(count):  # newest first
        t = start - i / 1440.0
        p = 1.1 + 0.001 * ((i * 7) % 13)
        out += struct.pack("<d6f", t, p + 0.0005, p - 0.0005, p, p + 0.0001, 0.0001, 10 + i)
    return out


def ticks(count, start=JAN_2020 + 300):
    out = b""
    for i in range(count):
        t = start - i / 86400.0
        out += struct.pack("<df", t, -(1.1 + i * 1e-5)) + struct.pack("<df", t, 1.1002 + i * 1e-5)
    return out


def contracts(count, start=JAN_2020 + 300):
    out = b""
    for i in range(count):
        t = start - (i // 3)
        # time, then fields up to +20 value and +24 underlying, 40 bytes a row
        row = struct.pack("<d", t) + struct.pack("<3f", 1.0, 1.1, 0.0) + struct.pack("<ff", 2.5 + i, 100.0 + i)
        out += row + b"\0" * (40 - len(row))
    return out


write("history", "bars.bin", bytes([0]) + bars(40))
write("history", "bars_single_detrend.bin", bytes([4 | 8 | 32]) + bars(40))
write("history", "ticks.bin", bytes([1 | 128]) + ticks(30))
write("history", "contracts.bin", bytes([2]) + contracts(30))
write("history", "orderbook.bin", bytes([3]) + ticks(10)[:160])


def literal_stream(content):
    out = b""
    for i in range(0, len(content), 8):
        group = content[i:i + 8]
        out += bytes([(1 << len(group)) - 1]) + group
    return out


image = bytearray(96)
image[0] = 0xE9
write("compiled_code", "small.x", literal_stream(struct.pack("<I", len(image)) + bytes(image) + bytes(1020)))
write("compiled_code", "repeats.x", literal_stream(struct.pack("<I", 40) + bytes(40)) + bytes([0, 0xEE, 0xF0]))
