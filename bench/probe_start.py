#!/usr/bin/python3
"""The time the terminal probe adds to the start of a call: a caller on a
DOOR32.SYS socket is timed from the door's start to the first question, with
/CP437 (nothing asked), with a terminal that answers the cursor-position
request at once, and with one that never answers. Prints the medians and
what the probe adds to the first; passes or fails nothing.

Usage: bench/probe_start.py [--calls N] [--qrvl PATH]
"""

import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import CALLER, ROOT, doorkit, game_directory, median  # noqa: E402

QUESTION = "Do you wish ANSI color? (Y/n): "


def time_to_question(qrvl, args, answer):
    """Seconds from the door's start to its first question; answer: what the
    terminal sends back to the probe (None: it never answers)."""
    directory = game_directory("qrvl-probe-")
    started = time.perf_counter()
    call = doorkit.SocketCall(directory, args, qrvl=qrvl, render=False, **CALLER)
    try:
        if answer is not None:
            call.wait_for(b"\x1b[6n", 10)
            call.type(answer)
        return call.wait_for(QUESTION, 10) - started
    finally:
        try:
            call.hang_up()
        finally:
            shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--calls", type=int, default=5)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()
    qrvl = os.path.abspath(args.qrvl)

    def ms(door_args, answer):
        return 1000 * median([time_to_question(qrvl, door_args, answer) for _ in range(args.calls)])

    forced = ms(("DOOR32.SYS", "/CP437"), None)
    answered = ms(("DOOR32.SYS",), b"\x1b[1;2R")
    silent = ms(("DOOR32.SYS",), None)
    print("start of a call to the first question: %.1f ms with /CP437; the probe adds %.1f ms when the"
          " terminal answers at once, %.1f ms when it never answers (medians of %d calls)"
          % (forced, answered - forced, silent - forced, args.calls))


if __name__ == "__main__":
    main()
