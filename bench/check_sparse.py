#!/usr/bin/python3
"""Time and peak memory of the sysop's file check on a large sparse game file:
GAMEINFO.QRV made M MiB long with nothing in it (every slot reads as zeros),
50 stray bytes after its last whole record, and a score file of 60 entries.
Runs `qrvl /CHECK` and `qrvl /CHECK /FIX /YES` on a fresh copy N times each
and prints the median wall time and peak resident memory of each.

Usage: bench/check_sparse.py [--mib M] [--runs N] [--qrvl PATH]   (default 512 MiB, 3 runs, build/qrvl)
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
RECORD_SIZE = 176


def score_file(entries):
    lines = []
    for k in range(1, entries + 1):
        lines += ["Player %d" % k, str(100 - k), "03/07/1994"]
    return ("\r\n".join(lines + ["---"]) + "\r\n").encode("ascii")


def game_directory(mib):
    directory = tempfile.mkdtemp(prefix="qrvl-bench-check-")
    shutil.copy(ROOT / "data" / "QRVL.CFG", directory)
    with open(os.path.join(directory, "GAMEINFO.QRV"), "wb") as game_file:
        records = mib * 1024 * 1024 // RECORD_SIZE
        game_file.truncate(records * RECORD_SIZE + 50)
    with open(os.path.join(directory, "SCOREDAT.QRV"), "wb") as scores:
        scores.write(score_file(60))
    return directory


def run(qrvl, args, directory):
    """Wall seconds, peak resident KiB and exit status of one run."""
    start = time.monotonic()
    child = subprocess.Popen([qrvl] + args, cwd=directory, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=int, default=512)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()
    qrvl = os.path.abspath(args.qrvl)

    for label, switches in (("/CHECK", ["/CHECK"]), ("/CHECK /FIX", ["/CHECK", "/FIX", "/YES"])):
        times, peaks, codes = [], [], []
        for _ in range(args.runs):
            directory = game_directory(args.mib)
            try:
                seconds, peak, code = run(qrvl, switches, directory)
            finally:
                shutil.rmtree(directory, ignore_errors=True)
            times.append(seconds)
            peaks.append(peak)
            codes.append(code)
        print("%-12s on a %d MiB sparse game file: median %.3f s, peak memory %.1f MB (median of %d; exit %s)"
              % (label, args.mib, statistics.median(times), statistics.median(peaks) * 1024 / 1e6, args.runs,
                 "/".join(str(c) for c in codes)))


if __name__ == "__main__":
    main()
