#!/usr/bin/env python3
"""tests/run_in_parts.sh with a stand-in for a GoogleTest binary: parts that
pass show their output and the run passes; a part that hangs is ended by the
script's time limit or by a TERM sent to the script, the output of every part
so far is printed with a line for the part that had not ended, the run fails,
no part's process is left and no temporary folder stays behind."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run_in_parts.sh")

# The stand-in: prints the filter it runs, writes its pid into the folder of
# FAKE_PIDS, then passes, or hangs when its filter begins with "Hang" (ignoring
# TERM when it begins with "HangStubborn", so that only KILL ends it).
FAKE = r"""#!/usr/bin/env bash
filter=${1#--gtest_filter=}
echo "[==========] Running 1 test"
echo "part $filter started"
echo $$ > "$FAKE_PIDS/$$"
case "$filter" in
  HangStubborn*) trap '' TERM ;;
esac
case "$filter" in
  Hang*) while :; do sleep 0.2; done ;;
esac
echo "part $filter passed"
"""


class RunInPartsTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.tmp = os.path.join(self.work.name, "tmp")  # the script's TMPDIR
        self.pids = os.path.join(self.work.name, "pids")
        os.makedirs(self.tmp)
        os.makedirs(self.pids)
        self.fake = os.path.join(self.work.name, "fake_test")
        with open(self.fake, "w", encoding="utf-8") as f:
            f.write(FAKE)
        os.chmod(self.fake, 0o755)
        self.env = dict(os.environ, TMPDIR=self.tmp, FAKE_PIDS=self.pids)

    def tearDown(self):
        for name in os.listdir(self.pids):  # nothing of a failed case lingers
            try:
                os.kill(int(name), signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.work.cleanup()

    def start(self, *args):
        return subprocess.Popen(["bash", SCRIPT, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, env=self.env)

    def wait_for_parts(self, count):
        for _ in range(300):
            if len(os.listdir(self.pids)) >= count:
                return
            time.sleep(0.05)
        self.fail("the parts did not start")

    def assert_nothing_left(self):
        self.assertEqual(os.listdir(self.tmp), [], "the temporary folder is removed")
        for name in os.listdir(self.pids):
            with self.assertRaises(ProcessLookupError, msg=f"part {name} still runs"):
                os.kill(int(name), 0)

    def test_parts_that_pass(self):
        run = self.start(self.fake, "A*")
        out, _ = run.communicate(timeout=60)
        self.assertEqual(run.returncode, 0, out)
        self.assertIn("=== part 1 of 2: --gtest_filter=A*\n", out)
        self.assertIn("part A* passed", out)
        self.assertIn("=== part 2 of 2: --gtest_filter=-A*\n", out)
        self.assertIn("part -A* passed", out)
        self.assertNotIn("had not ended", out)
        self.assert_nothing_left()

    def test_a_hanging_part_ends_at_the_time_limit(self):
        for hang in ("Hang", "HangStubborn"):
            with self.subTest(hang=hang):
                begin = time.monotonic()
                run = self.start("--time-limit", "2", self.fake, hang + "*")
                out, _ = run.communicate(timeout=60)
                self.assertNotEqual(run.returncode, 0, out)
                self.assertLess(time.monotonic() - begin, 30, "ended near the limit")
                self.assertIn("part " + hang + "* started", out)  # its output so far
                self.assertIn("run_in_parts: part 1 had not ended: still running after the time limit of 2 s",
                              out)
                self.assertIn("part -" + hang + "* passed", out)  # the other part's output
                self.assertNotIn("part 2 had not ended", out)
                self.assert_nothing_left()

    def test_term_ends_the_parts_and_shows_their_output(self):
        run = self.start(self.fake, "Hang*", "Other*")
        self.wait_for_parts(3)
        time.sleep(0.3)  # the passing parts have ended
        run.send_signal(signal.SIGTERM)
        out, _ = run.communicate(timeout=60)
        self.assertNotEqual(run.returncode, 0, out)
        self.assertIn("part Hang* started", out)
        self.assertIn("run_in_parts: part 1 had not ended: this script was sent TERM", out)
        self.assertIn("part Other* passed", out)
        self.assertIn("=== part 3 of 3: --gtest_filter=-Hang*:Other*\n", out)
        self.assert_nothing_left()


if __name__ == "__main__":
    unittest.main()
