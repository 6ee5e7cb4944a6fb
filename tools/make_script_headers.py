#!/usr/bin/env python3
"""Writes the script headers that mirror the engine's byte layouts.

The engine declares every record that scripts read (GlobalState, AssetRecord,
TradeRecord, ...) once, in its C++ headers, with a static_assert per offset.
This tool reads those declarations and writes what scripts see of them:

  include/records.h  the records as packed script structures (the script
                     compiler packs without alignment, so every gap that the
                     C++ layout leaves is written out as padding)
  include/state.h    `extern GlobalState* g;` and one macro per GlobalState
                     field, so that a script writes `BarPeriod = 60;`
  include/flags.h    the flag constants of the engine's flag words
  tests/include/record_fields.inc
                     one row per record field for the layout test, which
                     compares every script offset with the C++ offsetof

Members of the script structures carry a leading underscore: the GlobalState
field names are macros over `g`, and a member spelled like a macro would be
replaced by it wherever it is written.

Run from anywhere: python3 tools/make_script_headers.py [--check]
With --check nothing is written; the exit status is 1 when a file would change.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The records in the order the script compiler numbers them (0, 1, 2, ...).
# The compiler's overload classes treat a pointer to structure number 6 like a
# text pointer, so number 6 must be a record that no overloaded script
# function takes: BarRecord. A pointed-to record comes before the record that
# points to it (the script language has no forward declarations).
RECORDS = [
    ("PerformanceStats", "engine::PerformanceStats", "engine/state/global_state.h"),
    ("AssetRecord", "engine::AssetRecord", "engine/assets/asset_record.h"),
    ("ComponentStatus", "engine::ComponentStatus", "engine/trades/component_status.h"),
    ("TradeRecord", "engine::TradeRecord", "engine/trades/trade_record.h"),
    ("ContractEntry", None, None),
    ("BarTimeRecord", "engine::BarTimeRecord", "engine/core/bar_time_record.h"),
    ("BarRecord", "engine::BarRecord", "engine/assets/bar_record.h"),
    ("MatrixRecord", "engine::MatrixRecord", "engine/core/matrix_record.h"),
    ("PlotElement", "analysis::PlotElement", "analysis/plot_store.h"),
    ("GlobalState", "engine::GlobalState", "engine/state/global_state.h"),
]
STRUCT_SIX = "BarRecord"

# Records that have no C++ declaration yet: (type, name, count, comment).
HAND_RECORDS = {
    "ContractEntry": {
        "comment": "One contract of an asset's chain; also a row of a \".t8\" file.",
        "fields": [
            ("double", "time", 0, "time of the quote (OLE date); from the broker: the trading class text"),
            ("float", "fAsk", 0, "ask price"),
            ("float", "fBid", 0, "bid price"),
            ("float", "fValue", 0, "a further value, kept as read"),
            ("float", "fVol", 0, "volume or open interest"),
            ("float", "fUnl", 0, "underlying price"),
            ("float", "fStrike", 0, "strike"),
            ("int32_t", "Expiry", 0, "expiry date YYYYMMDD"),
            ("int32_t", "Type", 0, "1 call, 2 put, 0x20 future; bits 16-31 exchange index"),
        ],
        "size": 40,
    },
}

# Flag constants: (header, prefixes of the constant names to take).
FLAG_SOURCES = [
    ("engine/state/state_flags.h", None),
    ("engine/state/global_state.h", None),
    ("engine/trades/trade_record.h", None),
    ("engine/assets/asset_record.h", None),
    ("engine/trades/component_status.h", None),
    ("analysis/plot_store.h", None),
]

SCALARS = {
    "double": ("var", 8),
    "float": ("float", 4),
    "int32_t": ("int", 4),
    "uint32_t": ("int", 4),
    "int": ("int", 4),
    "long": ("int", 4),
    "uint8_t": ("char", 1),
    "char": ("char", 1),
    "ExtraColumn": ("var", 8),  # union of a double and an 8-byte text
    "TradeFunction": ("void*", 4),  # the script language has no function pointer members
}
POINTEES = {"double": "var", "float": "float", "char": "char", "int32_t": "int", "void": "void"}

# A field comment that starts with this mark (after the offset) names a field
# the Parts give no script name: the engine and the window use it, scripts don't.
HOST_ONLY = "(host)"

FIELD_RE = re.compile(
    r"^(?P<type>(?:const\s+)?[A-Za-z_][\w:]*)\s*(?P<stars>\**)\s*(?P<name>\w+)\s*(?:\[(?P<count>\w+)\])?\s*;"
    r"\s*(?://\s*(?P<comment>.*))?$")
FLAG_RE = re.compile(r"^\s*(?:inline\s+)?constexpr\s+uint32_t\s+k(?P<name>\w+)\s*=\s*(?P<value>0x[0-9A-Fa-f]+|\d+)\s*;")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def struct_body(text, name):
    """The lines between `struct name {` and its closing `};`."""
    match = re.search(r"^struct\s+%s\s*\{" % re.escape(name), text, re.M)
    if not match:
        sys.exit("struct %s not found" % name)
    depth, at = 1, match.end()
    start = at
    while depth:
        c = text[at]
        depth += c == "{"
        depth -= c == "}"
        at += 1
    return text[start:at - 1].splitlines()


def cpp_fields(name, header):
    """(type, stars, name, count, comment) of each field, in order."""
    fields = []
    for line in struct_body(read(header), name):
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        m = FIELD_RE.match(line)
        if not m:
            sys.exit("%s: can't read the field line: %s" % (name, line))
        ctype = m.group("type").replace("const ", "").split("::")[-1]
        count = int(m.group("count"), 0) if m.group("count") else 0
        comment = (m.group("comment") or "").strip()
        fields.append((ctype, m.group("stars"), m.group("name"), count, comment))
    return fields


def script_type(ctype, stars, records):
    """The script type text and the byte size and alignment of one element."""
    if stars:
        base = ctype
        if base in records and len(stars) == 1:
            return base + "*", 4, 4
        if len(stars) == 1 and base in POINTEES:
            return POINTEES[base] + "*", 4, 4
        if len(stars) == 2 and base == "double":
            return "var**", 4, 4
        return "void*", 4, 4
    if ctype in records:
        return ctype, records[ctype], 4
    if ctype not in SCALARS:
        sys.exit("no script type for %s" % ctype)
    stype, size = SCALARS[ctype]
    return stype, size, min(size, 4)


def layout(name, fields, records, stated_offsets=True):
    """Script members with offsets; explicit padding where C++ leaves a gap
    (the engine's records are packed to 4 bytes)."""
    members, offset = [], 0
    for ctype, stars, field, count, comment in fields:
        stype, size, align = script_type(ctype, stars, records)
        aligned = (offset + align - 1) // align * align
        if aligned != offset:
            members.append(("char", "pad%d" % offset, aligned - offset, offset, "alignment gap of the C++ record"))
            offset = aligned
        text = re.sub(r"^\+?\d+(\.\.\d+)?\s*(\(\d+(\.\.\d+)?\))?\s*", "", comment) if stated_offsets else comment
        stated = re.match(r"^\+?(\d+)\b", comment) if stated_offsets else None
        if stated and int(stated.group(1)) != offset:
            sys.exit("%s.%s: computed offset %d, the header says %s" % (name, field, offset, stated.group(1)))
        if text.startswith(HOST_ONLY):
            # No script name: scripts see the bytes as padding, without a macro.
            members.append(("char", "pad%d" % offset, size * max(count, 1), offset, "used by the host only"))
        else:
            members.append((stype, field, count, offset, text))
        offset += size * max(count, 1)
    end = (offset + 3) // 4 * 4
    if end != offset:
        members.append(("char", "pad%d" % offset, end - offset, offset, "alignment gap of the C++ record"))
    return members, end


def member_line(stype, name, count, offset, comment):
    decl = "%s _%s%s;" % (stype, name, "[%d]" % count if count else "")
    note = "+%d" % offset + ("  " + comment if comment else "")
    return "  %-34s // %s" % (decl, note)


def build_records():
    sizes, out, fields_inc, gs_members = {}, [], [], []
    for sname, cname, header in RECORDS:
        if header:
            cfields = cpp_fields(cname.split("::")[-1], header)
            comment = "The engine's `%s` (%s)." % (cname.split("::")[-1], header)
        else:
            hand = HAND_RECORDS[sname]
            cfields = [(t, "", n, c, note) for t, n, c, note in hand["fields"]]
            comment = hand["comment"] + " No engine record yet: written here by hand."
        members, size = layout(sname, cfields, sizes, header is not None)
        if not header and size != HAND_RECORDS[sname]["size"]:
            sys.exit("%s is %d bytes, not %d" % (sname, size, HAND_RECORDS[sname]["size"]))
        sizes[sname] = size
        number = len(out)
        out.append("// Structure %d: %s %d bytes.%s\ntypedef struct %s {\n%s\n} %s;\n" % (
            number, comment, size, " Pointers to it count as text pointers in overload classes."
            if sname == STRUCT_SIX else "", sname,
            "\n".join(member_line(*m) for m in members), sname))
        if cname:
            for stype, field, count, offset, _ in members:
                if not field.startswith("pad"):
                    fields_inc.append('TAVRO_RECORD_FIELD("%s", %s, %s)' % (sname, cname, field))
            fields_inc.append('TAVRO_RECORD_SIZE("%s", %s)' % (sname, cname))
        else:
            fields_inc.append('TAVRO_SCRIPT_RECORD_SIZE("%s", %d)' % (sname, size))
        if sname == "GlobalState":
            gs_members = members
    assert [r[0] for r in RECORDS].index(STRUCT_SIX) == 6
    return out, fields_inc, gs_members


def camel_to_upper(name):
    name = re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name)
    return re.sub(r"(?<=[A-Z])(?=[A-Z][a-z])", "_", name).upper()


def build_flags():
    lines, seen = [], {}
    for header, _ in FLAG_SOURCES:
        lines.append("\n// From %s." % header)
        for raw in read(header).splitlines():
            m = FLAG_RE.match(raw)
            if not m:
                continue
            script = camel_to_upper(m.group("name"))
            if script in seen:
                sys.exit("flag name %s twice (%s, %s)" % (script, seen[script], header))
            seen[script] = header
            note = raw.split("//", 1)[1].strip() if "//" in raw else ""
            lines.append("#define %-30s %s%s" % (script, m.group("value"), "  // " + note if note else ""))
    return lines


HEADER_NOTE = ("// Generated by tools/make_script_headers.py from the engine's record headers;\n"
               "// run it again after a record or flag changes, never edit this file.\n")


def files():
    records, fields_inc, gs_members = build_records()
    result = {}
    result["include/records.h"] = (
        "// The records that scripts read, byte for byte as the engine lays them out.\n"
        "// The script compiler packs structures without alignment, so every gap of\n"
        "// the engine's layout is written out. Members carry a leading underscore:\n"
        "// the GlobalState field names are macros over `g` (state.h).\n" + HEADER_NOTE + "\n" +
        "\n".join(records))
    macros = ["#define %-26s g->_%s" % (name, name) for _, name, _, _, _ in gs_members
              if not name.startswith(("reserved", "pad"))]
    result["include/state.h"] = (
        "// The global state record as scripts see it: `g` points to the engine's\n"
        "// GlobalState, and every field is a macro over it, so that a script reads and\n"
        "// writes `BarPeriod` or `LookBack` by name. Reserved bytes have no macro.\n" + HEADER_NOTE +
        "\nextern GlobalState* g;\n\n" + "\n".join(macros) + "\n")
    result["include/flags.h"] = (
        "// The bits of the engine's flag words that scripts pass and test: the mode\n"
        "// flags of `set`, `reset` and `mode`, the run state of `is`, the trade, asset\n"
        "// and component flags and the plot types.\n" + HEADER_NOTE + "\n".join(build_flags()) + "\n")
    result["tests/include/record_fields.inc"] = (
        "// One row per field of every record that scripts read: the script structure's\n"
        "// name, the C++ record and the field (its script member is the field with a\n"
        "// leading underscore). The layout test compares the offsets.\n" + HEADER_NOTE + "\n".join(fields_inc) + "\n")
    return result


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for path, text in files().items():
        full = os.path.join(ROOT, path)
        old = open(full, encoding="utf-8").read() if os.path.exists(full) else None
        if old == text:
            continue
        stale.append(path)
        if not check:
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    for path in stale:
        print(("stale: " if check else "wrote ") + path)
    return 1 if check and stale else 0


if __name__ == "__main__":
    sys.exit(main())
