#!/usr/bin/env python3
"""Records the seed corpus of the terminal_input fuzz target: what real
programs print to a terminal. vttest's screens (its menu entries, each run
on a pseudo-terminal of 24 by 80 with Return pressed through its pages) and
every string capability of a few terminfo entries, as tput prints them.

Needs Debian's vttest and ncurses-term. Run from anywhere; it writes into
corpus/terminal_input beside this file.
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "terminal_input")
# The longest seed kept: the fuzzer mutates small inputs best.
LIMIT = 48 * 1024


def record_vttest(keys):
    """vttest's output while `keys` are typed into its menu, one a step."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execvp("vttest", ["vttest", "24x80.80"])
    out = bytearray()

    def pump(seconds, answer):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return
            out.extend(chunk)
            # Answer the attribute and status requests as xterm does, so
            # that vttest goes on without waiting out its timers.
            if answer and (b"\x1b[c" in chunk or b"\x1b[0c" in chunk):
                os.write(fd, b"\x1b[?1;2c")
            if answer and b"\x1b[6n" in chunk:
                os.write(fd, b"\x1b[1;1R")
            if answer and b"\x1b[5n" in chunk:
                os.write(fd, b"\x1b[0n")

    # vttest asks for the attributes once its menu is out.
    pump(1, False)
    os.write(fd, b"\x1b[?1;2c")
    pump(0.5, False)
    for key in keys:
        os.write(fd, key)
        pump(0.3, True)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return bytes(out)


def write(name, data):
    data = data[:LIMIT]
    if data:
        with open(os.path.join(OUT, name), "wb") as f:
            # The target's first three bytes choose its grid and its reads:
            # 24 lines of 80 columns, read 16 bytes at first.
            f.write(bytes([23, 78, 15]) + data)


def main():
    for tool in ("vttest", "tput", "infocmp"):
        if shutil.which(tool) is None:
            sys.exit(f"record_terminal_corpus: {tool} is missing (apt install vttest ncurses-term)")
    os.makedirs(OUT, exist_ok=True)
    # Menu entries: cursor movements, screen features, character sets,
    # double-size characters, the terminal's reports, VT102 features and
    # the VT220 and xterm tests; each with Return pressed through its pages.
    for entry in ("1", "2", "3", "4", "6", "8", "11"):
        keys = [entry.encode() + b"\n"] + [b"\n"] * 24
        write(f"vttest-{entry}.bin", record_vttest(keys))
    for term in ("xterm-256color", "vt100", "vt220", "screen-256color", "tmux-256color", "linux", "rxvt-unicode"):
        listing = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True, check=True).stdout
        caps = [l.strip().rstrip(",").split("=", 1)[0] for l in listing.splitlines() if "=" in l and "\t" in l]
        out = bytearray()
        for cap in caps:
            # Parameters where a capability takes them: small numbers.
            result = subprocess.run(["tput", "-T", term, cap, "3", "5", "7", "2"], capture_output=True)
            out += result.stdout
        write(f"terminfo-{term}.bin", bytes(out))


if __name__ == "__main__":
    main()
