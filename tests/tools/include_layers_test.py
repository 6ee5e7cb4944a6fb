#!/usr/bin/env python3
"""The layer check of tools/include_layers.py on small trees made here: an
include that climbs a floor fails unless the allowed list names it, a listed
include that is gone fails too, and includes down the floors need no list."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "include_layers.py")


def make_tree(root, files):
    for path, includes in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write("// test file\n")
            for target in includes:
                f.write(f'#include "{target}"\n')


def run_check(root, allowed_lines):
    listing = os.path.join(root, "allowed.txt")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("# allowed\n" + "".join(line + "\n" for line in allowed_lines))
    result = subprocess.run([sys.executable, TOOL, "--check", listing, root],
                            capture_output=True, text=True)
    return result.returncode, result.stdout


# engine/core is below engine/run: core including run climbs, run including core
# goes down.
TREE = {
    "engine/core/series.cpp": ["engine/core/series.h", "engine/run/run_functions.h"],
    "engine/core/series.h": [],
    "engine/run/run_functions.h": ["engine/core/series.h"],
    "engine/run/bar_loop.cpp": ["engine/core/series.h", "platform/clock.h"],
    "platform/clock.h": [],
}
UPWARD = "engine/core/series.cpp: engine/run/run_functions.h"

# A plug-in with its common code, the plug-in interface and its bar record.
PLUGIN_TREE = {
    "engine/broker/broker_plugin.h": ["engine/assets/bar_record.h"],
    "engine/assets/bar_record.h": [],
    "engine/broker/plugin_slots.cpp": ["engine/broker/broker_plugin.h", "engine/core/series.h"],
    "plugins/common/host_link.h": ["engine/broker/broker_plugin.h"],
    "plugins/Broker/session.cpp": ["plugins/common/host_link.h", "engine/assets/bar_record.h",
                                   "platform/clock.h"],
}


class IncludeLayerCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def test_cases(self):
        cases = [
            # (allowed lines, extra files, exit status, texts in the output)
            ([UPWARD], {}, 0, ["1 include lines against the layers, 1 allowed"]),
            ([], {}, 1, ["New include against the layers: " + UPWARD + " (engine/core -> engine/run)"]),
            ([UPWARD, "engine/core/gone.cpp: engine/run/run_functions.h"], {}, 1,
             ["Allowed include gone, delete its line from", "engine/core/gone.cpp: engine/run/run_functions.h"]),
            ([UPWARD], {"engine/state/seams.h": ["engine/run/run_functions.h"]}, 1,
             ["New include against the layers: engine/state/seams.h: engine/run/run_functions.h"]),
            ([UPWARD], {"engine/trades/entry.cpp": ["engine/core/series.h", "engine/state/seams.h"],
                        "engine/state/seams.h": []}, 0, []),
            # A plug-in sees the plug-in interface, plugins/common and the
            # platform; any other engine header climbs, as does the compiler.
            ([UPWARD], PLUGIN_TREE, 0, ["plugins            -> plugin-interface      2"]),
            ([UPWARD], {**PLUGIN_TREE, "plugins/Broker/orders.cpp": ["engine/core/series.h"]}, 1,
             ["New include against the layers: plugins/Broker/orders.cpp: engine/core/series.h "
              "(plugins -> engine/core)"]),
            ([UPWARD], {**PLUGIN_TREE, "plugins/Broker/orders.cpp": ["compiler/back/code_image.h"],
                        "compiler/back/code_image.h": []}, 1,
             ["New include against the layers: plugins/Broker/orders.cpp: compiler/back/code_image.h"]),
        ]
        for allowed, extra, status, texts in cases:
            with self.subTest(allowed=allowed, extra=sorted(extra)):
                with tempfile.TemporaryDirectory() as root:
                    make_tree(root, {**TREE, **extra})
                    code, out = run_check(root, allowed)
                    self.assertEqual(code, status, out)
                    for text in texts:
                        self.assertIn(text, out)

    def test_a_line_that_is_no_include_line_is_refused(self):
        make_tree(self.root, TREE)
        code, _ = run_check(self.root, ["engine/core/series.cpp engine/run/run_functions.h"])
        self.assertNotEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
