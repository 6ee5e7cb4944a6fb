#!/usr/bin/env python3
"""Prints the include arrows between the source folders ("rooms") with the
number of #include lines behind each, and the arrows that run against a layer
order: from a lower room to a higher one.

A room is a subfolder of engine/ (engine/core, engine/run, ...), the grid
model ui/grid (a library of its own below the engine), the plug-in interface
(the engine's headers that broker plug-ins include: the exports and callbacks
and the bar record they hand over), or one of the top folders analysis,
scriptlib, compiler, bindings, ui, platform, plugins. Plug-ins stand on the
floor above the plug-in interface, so they see it, plugins/common and the
platform, and nothing else. Tests and tools are left out: they may include
anything.

  tools/include_layers.py [--order ORDER] [--engine] [--files] [--check LIST] [ROOT]

ORDER names the rooms from the bottom up, separated by spaces; rooms on the same
level are joined with '+' (arrows between them are listed as sideways). Rooms
not named in ORDER are reported and their arrows not judged. --engine limits
the table to arrows between engine subfolders; --files lists the including
files behind each backward arrow. Without --order the house's layer order is
used (see docs/ARCHITECTURE.md).

--check LIST compares the include lines against the layers with LIST, the
include lines that are still allowed to climb (one "file: included file" a
line; "#" starts a comment), and fails (exit status 1) on a line that is not
in the list and on a listed line that is gone, so the list only ever shrinks.
make test runs it.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

TOP_ROOMS = ["analysis", "scriptlib", "compiler", "ui", "platform", "plugins", "bindings"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".tbl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# The engine's headers that make the plug-in interface, a room of their own.
PLUGIN_INTERFACE = ("engine/broker/broker_plugin.h", "engine/assets/bar_record.h")

# The house's layers, bottom first.
DEFAULT_ORDER = ("platform plugin-interface plugins compiler ui/grid engine/state engine/messages engine/core "
                 "engine/assets engine/linkage engine/broker engine/trades engine/run analysis scriptlib bindings ui")


def room_of(path):
    """The room of a file path relative to the root, or None outside them."""
    if path in PLUGIN_INTERFACE:
        return "plugin-interface"
    parts = path.split("/")
    if parts[0] == "engine" and len(parts) > 2:
        return "engine/" + parts[1]
    if parts[:2] == ["ui", "grid"] and len(parts) > 2:
        return "ui/grid"
    if parts[0] in TOP_ROOMS and len(parts) > 1:
        return parts[0]
    return None


def source_files(root):
    for top in ["engine"] + TOP_ROOMS:
        base = os.path.join(root, top)
        for folder, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, including, target):
    """The included file relative to the root: looked up beside the including
    file first, then from the root (the include path of every library)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.exists(os.path.join(root, beside)):
        return beside
    if os.path.exists(os.path.join(root, target)):
        return os.path.normpath(target)
    return None


def collect(root):
    arrows = defaultdict(list)  # (from, to) -> [(file, included)]
    unresolved = []
    for path in source_files(root):
        source = room_of(path)
        if source is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target is None:
                    unresolved.append((path, m.group(1)))
                    continue
                dest = room_of(target)
                if dest is not None and dest != source:
                    arrows[(source, dest)].append((path, target))
    return arrows, unresolved


def read_allowed(path):
    """The include lines of an allowed list, as (file, included file) pairs."""
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            including, sep, included = line.partition(":")
            if not sep or not included.strip():
                raise SystemExit(f"{path}:{number}: not a 'file: included file' line")
            allowed.add((including.strip(), included.strip()))
    return allowed


def check_allowed(path, arrows, backward):
    """Prints the include lines against the layers that the list at path does
    not allow and the listed ones that are gone; 1 when there are any."""
    found = {line for key in backward for line in arrows[key]}
    allowed = read_allowed(path)
    new = sorted(found - allowed)
    gone = sorted(allowed - found)
    for including, included in new:
        print(f"New include against the layers: {including}: {included} "
              f"({room_of(including)} -> {room_of(included)})")
    for including, included in gone:
        print(f"Allowed include gone, delete its line from {path}: {including}: {included}")
    print(f"{len(found)} include lines against the layers, {len(allowed)} allowed in {path}")
    return 1 if new or gone else 0


def parse_order(text):
    level = {}
    for i, group in enumerate(text.split()):
        for room in group.split("+"):
            level[room] = i
    return level


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--order", default=DEFAULT_ORDER)
    ap.add_argument("--engine", action="store_true", help="arrows between engine subfolders only")
    ap.add_argument("--files", action="store_true", help="list the files behind backward arrows")
    ap.add_argument("--check", metavar="LIST",
                    help="fail on an include line against the layers that LIST does not allow, "
                         "or on one LIST allows that is gone")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    level = parse_order(args.order)

    arrows, unresolved = collect(root)
    if args.engine:
        arrows = {k: v for k, v in arrows.items()
                  if k[0].startswith("engine/") and k[1].startswith("engine/")}

    backward, sideways, unjudged = [], [], set()
    print("Include arrows (from -> to: #include lines)")
    for (src, dst), lines in sorted(arrows.items()):
        mark = ""
        if src not in level or dst not in level:
            unjudged.update(r for r in (src, dst) if r not in level)
            mark = "  ?"
        elif level[dst] > level[src]:
            backward.append((src, dst))
            mark = "  <- against the layers"
        elif level[dst] == level[src]:
            sideways.append((src, dst))
            mark = "  (sideways)"
        print(f"  {src:18} -> {dst:18} {len(lines):4}{mark}")

    total_lines = sum(len(v) for v in arrows.values())
    back_lines = sum(len(arrows[k]) for k in backward)
    print(f"\n{len(arrows)} arrows ({total_lines} include lines); "
          f"{len(backward)} against the layers ({back_lines} include lines); "
          f"{len(sideways)} sideways")
    print("Layer order, bottom first:", args.order)
    if unjudged:
        print("Rooms not in the order (their arrows not judged):", " ".join(sorted(unjudged)))
    if args.files and backward:
        print("\nFiles behind the arrows against the layers:")
        for key in backward:
            print(f"  {key[0]} -> {key[1]}")
            for path, target in arrows[key]:
                print(f"    {path}: {target}")
    if args.check:
        print()
        return check_allowed(args.check, arrows, backward)
    if unresolved:
        print(f"\n{len(unresolved)} includes not found under the root (system or generated headers "
              "are expected here):")
        for path, target in unresolved[:20]:
            print(f"  {path}: {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
