#!/usr/bin/python3
"""How much processor time an idle node takes: starts qrvl in local mode on a
pseudo-terminal, logs in, goes on to the menu prompt, leaves it waiting there
and prints the CPU time the process used as a share of one core.

Usage: bench/idle_cpu.py [seconds] [--qrvl PATH]   (default 20 s, build/qrvl)
Needs Debian's python3-pexpect and python3-pyte.
"""

import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, doorkit  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("seconds", nargs="?", type=float, default=20.0)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()

    directory = doorkit.game_directory(prefix="qrvl-bench-", data_dir=ROOT / "data")
    try:
        node = doorkit.PtyDoor(["/L"], directory, qrvl=os.path.abspath(args.qrvl))
        node.wait_for_text("What is your name: ")
        node.send("Bench Caller\r")
        node.wait_for_text("Do you wish ANSI graphics?")
        node.send("\r")
        node.wait_for_text("Do you wish ANSI color?")
        node.send("\r")
        node.wait_for_text("Press Any Key")
        node.send(" ")
        node.wait_for_text("(Q)uit [")
        node.pump(1.0)  # let the first paint settle

        cpu_start, wall_start = sum(doorkit.cpu_seconds(node.child.pid)), time.monotonic()
        node.pump(args.seconds)
        cpu_used = sum(doorkit.cpu_seconds(node.child.pid)) - cpu_start
        wall = time.monotonic() - wall_start
        tick = 1.0 / os.sysconf("SC_CLK_TCK")
        print("idle node at the menu prompt: %.3f%% of one core over %.0f s (%.2f s of CPU time,"
              " counted in ticks of %.2f s)" % (100.0 * cpu_used / wall, wall, cpu_used, tick))

        node.send("Q\r")
        node.wait_for_text("Now returning you to")
        node.send(" ")
        node.exit_status()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
