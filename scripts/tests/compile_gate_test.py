#!/usr/bin/python3
"""The compile gate runs a step again when the OOM killer struck during it,
and only then: a step that fails on its own fails once, with its status. A
window test goes through the same record of running steps, is never run
again, and has the peak of its whole process tree learned."""

import json
import os
import subprocess
import sys
import tempfile
import time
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


# A stand-in ccache: it logs each call, marked "lookup" when the gate asks
# the cache alone, and serves every call as a hit.
CCACHE = r"""#!/bin/sh
if [ -n "$CCACHE_READONLY_DIRECT" ]; then echo lookup >> "$STEP_LOG"; else echo run >> "$STEP_LOG"; fi
exit 0
"""


class CacheHits(unittest.TestCase):
    def calls(self, *arguments, held=False):
        """The stand-in's calls for one compile; with `held`, while another
        step holds more memory than any machine has, then once it ended."""
        with tempfile.TemporaryDirectory() as folder:
            ccache = os.path.join(folder, "ccache")
            with open(ccache, "w") as f:
                f.write(CCACHE)
            os.chmod(ccache, 0o755)
            log = os.path.join(folder, "log")
            gate_dir = os.path.join(folder, "gate")
            os.makedirs(gate_dir)
            holder = None
            if held:
                holder = subprocess.Popen(["sleep", "60"])
                with open(os.path.join(gate_dir, f"{holder.pid}.json"), "w") as f:
                    json.dump({"gate": holder.pid, "expected": 1 << 40, "compiler": 0}, f)
            env = dict(os.environ, TAVROLITH_COMPILE_GATE_DIR=gate_dir, STEP_LOG=log)
            env.pop("TAVROLITH_COMPILE_GATE", None)
            gate = subprocess.Popen([sys.executable, GATE, ccache, "g++", *arguments], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            waited = []
            if holder:
                time.sleep(1.5)
                waited = open(log).read().split() if os.path.exists(log) else []
                holder.kill()
                holder.wait()
            self.assertEqual(gate.wait(timeout=120), 0, gate.stderr.read())
            with open(log) as f:
                return waited, f.read().split()

    def test_a_hit_never_waits_but_a_lookup_that_reads_a_precompiled_header_waits_for_memory(self):
        plain = ["-c", "a.cpp", "-o", "a.o"]
        header = ["-c", "a.hxx.cxx", "-o", "a.hxx.gch"]
        reader = ["-fpch-preprocess", "-c", "b.cpp", "-o", "b.o"]
        # Served by the lookup alone, at once.
        self.assertEqual(self.calls(*plain, held=True), (["lookup"], ["lookup"]))
        # ccache reads the gigabyte copy to serve it or to hash it: nothing
        # runs while the memory is held, then the lookup serves the hit.
        for arguments in (header, reader):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.calls(*arguments, held=True), ([], ["lookup"]))


# A stand-in window test: it notes when it starts and ends, and a child of
# its own holds $HOLD_MIB of memory while it runs; it exits with $STATUS.
TEST = r"""#!/usr/bin/python3
import os, subprocess, sys, time
with open(os.environ["MARKS"], "a") as f:
    f.write(f"start {sys.argv[1]} {time.monotonic()}\n")
holder = subprocess.Popen([sys.executable, "-c",
    "import sys, time; block = bytearray(int(sys.argv[1]) << 20); block[::4096] = b'x' * len(block[::4096]); time.sleep(float(sys.argv[2]))",
    os.environ.get("HOLD_MIB", "0"), os.environ.get("HOLD_SECONDS", "0")])
holder.wait()
with open(os.environ["MARKS"], "a") as f:
    f.write(f"end {sys.argv[1]} {time.monotonic()}\n")
sys.exit(int(os.environ.get("STATUS", "0")))
"""


class TestGate(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.gate_dir = os.path.join(self.folder.name, "gate")
        self.program = os.path.join(self.folder.name, "test")
        with open(self.program, "w") as f:
            f.write(TEST)
        os.chmod(self.program, 0o755)
        self.marks = os.path.join(self.folder.name, "marks")
        self.vmstat = os.path.join(self.folder.name, "vmstat")
        with open(self.vmstat, "w") as f:
            f.write("pgfault 1\noom_kill 7\n")

    def env(self, **extra):
        env = dict(os.environ, TAVROLITH_COMPILE_GATE_DIR=self.gate_dir, TAVROLITH_COMPILE_GATE_VMSTAT=self.vmstat,
                   MARKS=self.marks, **extra)
        env.pop("TAVROLITH_COMPILE_GATE", None)
        return env

    def start(self, name, **extra):
        return subprocess.Popen([sys.executable, GATE, "--test", "ui", name, self.program, name], env=self.env(**extra),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def peaks(self):
        with open(os.path.join(self.gate_dir, "peaks", "peaks.json")) as f:
            return json.load(f)

    def marks_of(self):
        with open(self.marks) as f:
            return {(kind, name): float(at) for kind, name, at in (line.split() for line in f)}

    def test_a_test_runs_once_with_its_status_and_its_trees_peak_is_learned(self):
        passing = self.start("Passing", HOLD_MIB="96", HOLD_SECONDS="2.5")
        self.assertEqual(passing.wait(timeout=120), 0, passing.stderr.read())
        # The memory was held by the test's child, not by the test itself.
        self.assertGreater(self.peaks()["test:Passing"], 90 * 1024)
        failing = self.start("Failing", STATUS="3")
        self.assertEqual(failing.wait(timeout=120), 3)
        self.assertNotIn("test:Failing", self.peaks(), "a failed run teaches nothing")
        with open(self.marks) as f:
            self.assertEqual(sum(line.startswith("start Failing") for line in f), 1, "never run again")

    def test_a_test_waits_while_the_running_ones_hold_the_memory_it_needs(self):
        os.makedirs(os.path.join(self.gate_dir, "peaks"))
        with open(os.path.join(self.gate_dir, "peaks", "peaks.json"), "w") as f:
            json.dump({"test:Large": 1 << 40}, f)  # more than any machine has
        small = self.start("Small", HOLD_SECONDS="3")
        deadline = time.monotonic() + 60
        while not os.path.exists(self.marks) and time.monotonic() < deadline:
            time.sleep(0.05)
        large = self.start("Large")
        self.assertEqual(small.wait(timeout=120), 0, small.stderr.read())
        self.assertEqual(large.wait(timeout=120), 0, large.stderr.read())
        marks = self.marks_of()
        # Let in once nothing else runs: one step always runs.
        self.assertGreaterEqual(marks[("start", "Large")], marks[("end", "Small")])


if __name__ == "__main__":
    unittest.main()
