#!/usr/bin/python3
"""How much processor time an idle node takes: starts qrvl in local mode on a
pseudo-terminal, logs in, goes on to the menu prompt, leaves it waiting there
and prints the CPU time the process used as a share of one core.

Usage: bench/idle_cpu.py [seconds] [--qrvl PATH]   (default 20 s, build/qrvl)
Needs Debian's python3-pexpect and python3-pyte.
"""

import argparse
import os
import pathlib
import shutil
import sys
import tempfile
import time

import pexpect
import pyte

ROOT = pathlib.Path(__file__).resolve().parent.parent
CONFIG = "Benchmark BBS\nSysop\nTOPTEN.TXT\nTOPTEN.ANS\n60\n3\nN\n"


class Node:
    def __init__(self, qrvl, directory):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        for name in ("LC_ALL", "LC_CTYPE", "LINES", "COLUMNS"):
            env.pop(name, None)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn(qrvl, ["/L"], cwd=str(directory), env=env, dimensions=(25, 80))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                self.stream.feed(self.child.read_nonblocking(65536, timeout=0.1))
            except pexpect.TIMEOUT:
                pass

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while not any(text in line for line in self.screen.display):
            if time.monotonic() > deadline:
                sys.exit("gave up waiting for %r; the screen shows:\n%s"
                         % (text, "\n".join(self.screen.display)))
            self.pump(0.05)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.child.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime are fields 14 and 15 of the line, counted from 1.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("seconds", nargs="?", type=float, default=20.0)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()

    directory = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-bench-"))
    try:
        for f in (ROOT / "data").glob("*"):
            if f.is_file():
                shutil.copy(f, directory)
        if not any(f.name.upper() == "QRVL.CFG" for f in directory.iterdir()):
            (directory / "QRVL.CFG").write_text(CONFIG)

        node = Node(os.path.abspath(args.qrvl), directory)
        node.wait_for("What is your name: ")
        node.child.send("Bench Caller\r")
        node.wait_for("Do you wish ANSI graphics?")
        node.child.send("\r")
        node.wait_for("Do you wish ANSI color?")
        node.child.send("\r")
        node.wait_for("Press Any Key")
        node.child.send(" ")
        node.wait_for("(Q)uit [")
        node.pump(1.0)  # let the first paint settle

        cpu_start, wall_start = node.cpu_seconds(), time.monotonic()
        node.pump(args.seconds)
        cpu_used, wall = node.cpu_seconds() - cpu_start, time.monotonic() - wall_start
        tick = 1.0 / os.sysconf("SC_CLK_TCK")
        print("idle node at the menu prompt: %.3f%% of one core over %.0f s (%.2f s of CPU time,"
              " counted in ticks of %.2f s)" % (100.0 * cpu_used / wall, wall, cpu_used, tick))

        node.child.send("Q\r")
        node.wait_for("Now returning you to")
        node.child.send(" ")
        node.child.expect(pexpect.EOF, timeout=30)
        node.child.close()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
