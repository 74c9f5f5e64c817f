#!/usr/bin/python3
"""The compile gate runs a step again when the OOM killer struck during it,
and only then: a step that fails on its own fails once, with its status."""

import os
import subprocess
import sys
import tempfile
import unittest

GATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "compile-gate")

# A stand-in linker (no -c: the gate counts it as a link, whose peak it never
# learns). Each run appends a line to its log; a run listed in $FAIL_RUNS
# fails, and a run listed in $OOM_RUNS also raises the OOM killer's count, as
# the kernel does when it kills the compiler for want of memory.
STEP = r"""#!/bin/sh
echo run >> "$STEP_LOG"
n=$(wc -l < "$STEP_LOG")
case " $OOM_RUNS " in *" $n "*)
  kills=$(sed -n 's/^oom_kill //p' "$TAVROLITH_COMPILE_GATE_VMSTAT")
  printf 'pgfault 1\noom_kill %s\n' $((kills + 1)) > "$TAVROLITH_COMPILE_GATE_VMSTAT"
  echo "c++: fatal error: Killed signal terminated program cc1plus" >&2
  exit 1;;
esac
case " $FAIL_RUNS " in *" $n "*) echo "error: expected ';'" >&2; exit 1;; esac
exit 0
"""


class CompileGate(unittest.TestCase):
    def run_gate(self, oom_runs="", fail_runs=""):
        with tempfile.TemporaryDirectory() as folder:
            step = os.path.join(folder, "step")
            with open(step, "w") as f:
                f.write(STEP)
            os.chmod(step, 0o755)
            vmstat = os.path.join(folder, "vmstat")
            with open(vmstat, "w") as f:
                f.write("pgfault 1\noom_kill 7\n")
            log = os.path.join(folder, "log")
            env = dict(os.environ, TAVROLITH_COMPILE_GATE_DIR=os.path.join(folder, "gate"),
                       TAVROLITH_COMPILE_GATE_VMSTAT=vmstat, STEP_LOG=log,
                       OOM_RUNS=oom_runs, FAIL_RUNS=fail_runs)
            env.pop("TAVROLITH_COMPILE_GATE", None)
            result = subprocess.run([sys.executable, GATE, step, "-o", "out"], env=env,
                                    capture_output=True, text=True, timeout=120)
            with open(log) as f:
                runs = len(f.readlines())
            return result.returncode, runs, result.stderr

    def test_a_step_lost_to_the_oom_killer_runs_again(self):
        cases = [
            # (runs the kernel kills, runs that fail on their own, status, runs)
            ("1", "", 0, 2),
            ("1 2", "", 0, 3),
            ("1 2 3", "", 1, 3),  # the gate gives up after two more tries
            ("1", "2", 1, 2),  # the step's own error after a kill stands
        ]
        for oom_runs, fail_runs, status, runs in cases:
            with self.subTest(oom_runs=oom_runs, fail_runs=fail_runs):
                got_status, got_runs, stderr = self.run_gate(oom_runs, fail_runs)
                self.assertEqual((got_status, got_runs), (status, runs), stderr)
                self.assertIn("ran out of memory during this step", stderr)

    def test_a_step_that_fails_on_its_own_runs_once(self):
        status, runs, stderr = self.run_gate(fail_runs="1")
        self.assertEqual((status, runs), (1, 1), stderr)
        self.assertIn("expected ';'", stderr)
        self.assertNotIn("ran out of memory", stderr)

    def test_a_step_that_succeeds_runs_once(self):
        self.assertEqual(self.run_gate()[:2], (0, 1))


if __name__ == "__main__":
    unittest.main()
