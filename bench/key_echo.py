#!/usr/bin/python3
"""Key to echo: remote callers on DOOR32.SYS sockets wait at the menu prompt,
type a character and time until its echo arrives, then take it back with a
backspace (echoed as BS, a shaded block, BS). A caller on a PC terminal
(CP437) and one on a UTF-8 terminal (the door started with /UTF8, its shaded
block three bytes on the line) take turns, key by key, in one run. Prints the
median and the 90th percentile of each and how far apart the medians are;
passes or fails nothing.

Usage: bench/key_echo.py [--count N] [--qrvl PATH]
"""

import argparse
import contextlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, game_directory, median, percentile, socket_call  # noqa: E402

# The backspace's echo in each code page.
RUB_ECHO = {False: b"\b\xb0\b", True: b"\b\xe2\x96\x91\b"}


def one_key(call, utf8, keys, rubs):
    call.mark = len(call.data)
    sent = time.perf_counter()
    call.type(b"z")
    keys.append(call.wait_for(b"z", 10) - sent)
    sent = time.perf_counter()
    call.type(b"\b")
    rubs.append(call.wait_for(RUB_ECHO[utf8], 10) - sent)


def report(what, keys, rubs):
    ms = [1000 * t for t in keys]
    print("key to echo at the menu prompt over a socket, %s caller: median %.3f ms, 90th percentile %.3f ms"
          " (%d keys; backspace median %.3f ms)" % (what, median(ms), percentile(ms, 0.9), len(ms),
                                                  1000 * median(rubs)))
    return median(ms)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()
    qrvl = os.path.abspath(args.qrvl)

    with contextlib.ExitStack() as calls:
        callers = {utf8: calls.enter_context(socket_call(qrvl, game_directory("qrvl-echo-"), utf8=utf8))
                   for utf8 in (False, True)}
        keys = {False: [], True: []}
        rubs = {False: [], True: []}
        for _ in range(args.count):
            for utf8, call in callers.items():
                one_key(call, utf8, keys[utf8], rubs[utf8])
    cp437 = report("CP437", keys[False], rubs[False])
    utf8 = report("UTF-8", keys[True], rubs[True])
    print("UTF-8 against CP437: median %+.1f%%" % (100 * (utf8 - cp437) / cp437))


if __name__ == "__main__":
    main()
