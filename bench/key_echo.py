#!/usr/bin/python3
"""Key to echo: a remote caller on a DOOR32.SYS socket waits at the menu
prompt, types a character and times until its echo arrives, then takes it
back with a backspace (echoed as BS, a shaded block, BS). Prints the median
and the 90th percentile; passes or fails nothing.

Usage: bench/key_echo.py [--count N] [--qrvl PATH]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, game_directory, median, percentile, socket_call  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()

    with socket_call(os.path.abspath(args.qrvl), game_directory("qrvl-echo-")) as call:
        keys, rubs = [], []
        for _ in range(args.count):
            call.mark = len(call.data)
            sent = time.perf_counter()
            call.type(b"z")
            keys.append(call.wait_for(b"z", 10) - sent)
            sent = time.perf_counter()
            call.type(b"\b")
            rubs.append(call.wait_for(b"\b\xb0\b", 10) - sent)
        ms = [1000 * t for t in keys]
        print("key to echo at the menu prompt over a socket: median %.3f ms, 90th percentile %.3f ms"
              " (%d keys; backspace median %.3f ms)" % (median(ms), percentile(ms, 0.9), len(ms),
                                                          1000 * median(rubs)))


if __name__ == "__main__":
    main()
