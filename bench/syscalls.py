#!/usr/bin/python3
"""System calls the door makes for what a remote caller sees, counted by
strace attached to the running door (`strace -c -f -p`) while the caller, on a
DOOR32.SYS socket:

- types a character at the menu prompt and takes it back with a backspace,
  N times, each key 50 ms after the last one's echo and then again as fast
  as the echoes come: the calls per key echoed;
- opens a game in play (the caller to move) from the menu and waits for the
  play screen's prompt: the calls per full play screen (the game file's reads
  included);
- in a game file of 999 games in play, toggles graphics ("G"), which draws the
  whole menu again: the calls per redraw.

Each figure is taken for every door given (--qrvl, several allowed: the code
before a change and after it, in one run) and printed with the calls of each
kind; passes or fails nothing. Needs strace and leave to attach to one's own
processes (kernel.yama.ptrace_scope 0 or 1 with the door as our child).

Usage: bench/syscalls.py [--keys N] [--screens N] [--qrvl PATH]...
"""

import argparse
import contextlib
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, game_directory, median, socket_call  # noqa: E402
from menu_999 import RECORD_SIZE, SLOTS, game_record, text_field  # noqa: E402

RUB_ECHO = b"\b\xb0\b"


@contextlib.contextmanager
def counted(pid, into):
    """Counts the system calls of the process while the block runs; adds
    them to the dictionary into (name -> calls)."""
    with tempfile.NamedTemporaryFile(prefix="qrvl-strace-", suffix=".txt") as out:
        tracer = subprocess.Popen(["strace", "-c", "-f", "-p", str(pid), "-o", out.name],
                                  stderr=subprocess.PIPE)
        tracer.stderr.readline()  # "strace: Process N attached"
        try:
            yield
        finally:
            tracer.send_signal(signal.SIGINT)
            tracer.wait()
        for line in open(out.name).read().splitlines():
            fields = line.split()
            if len(fields) < 5 or not fields[3].isdigit() or fields[-1] == "total":
                continue
            into[fields[-1]] = into.get(fields[-1], 0) + int(fields[3])


def median_of(runs):
    """The run with the median total: its total and its kinds."""
    ordered = sorted(runs, key=lambda counts: sum(counts.values()))
    middle = ordered[len(ordered) // 2]
    return "median %s over %d" % (per(middle, 1), len(runs))


def per(counts, n):
    total = sum(counts.values()) / n
    kinds = ", ".join("%s %.1f" % (name, calls / n)
                      for name, calls in sorted(counts.items(), key=lambda kv: -kv[1]))
    return "%.1f (%s)" % (total, kinds)


def key_echo(qrvl, keys, gap):
    """gap: seconds the caller waits after each echo, so that the door is
    found waiting for the next key rather than finding it already there."""
    counts = {}
    with socket_call(qrvl, game_directory("qrvl-sys-echo-")) as call:
        with counted(call.process.pid, counts):
            for _ in range(keys):
                call.mark = len(call.data)
                call.type(b"z")
                call.wait_for(b"z", 10)
                time.sleep(gap)
                call.type(b"\b")
                call.wait_for(RUB_ECHO, 10)
                time.sleep(gap)
    return per(counts, 2 * keys)


def play_game_file(directory):
    today = datetime.date.today().strftime("%m/%d/%Y")
    game = (text_field("Bench Caller", 30) + text_field("Rival Player", 30) + text_field(today, 10)
            + bytes([1, 2]) + bytes(27) + bytes([1, 0, 0]) + text_field("", 70))
    assert len(game) == RECORD_SIZE
    (directory / "GAMEINFO.QRV").write_bytes(bytes(RECORD_SIZE) + game)


def leave_game(call):
    """From whatever the visit asks back to the menu."""
    for _ in range(10):
        tail = bytes(call.data[-300:])
        if b")uit [" in tail:
            return
        if b"Press Any Key" in tail[-60:]:
            call.type(b" ")
        elif b"(y/N)" in tail[-60:]:
            call.type(b"y\r\x00")
        else:
            call.type(b"q\r\x00")
        call.settle(0.5)
    raise AssertionError("the visit did not end: %r" % bytes(call.data[-300:]))


def play_screen(qrvl, screens):
    runs = []
    directory = game_directory("qrvl-sys-play-")
    play_game_file(directory)
    with socket_call(qrvl, directory) as call:
        for _ in range(screens):
            call.mark = len(call.data)
            runs.append({})
            with counted(call.process.pid, runs[-1]):
                call.type(b"1\r\x00")
                call.settle(0.5)  # the play screen, up to its first question
            leave_game(call)
    return median_of(runs)


def menu_redraw(qrvl, redraws):
    runs = []
    directory = game_directory("qrvl-sys-menu-")
    today = datetime.date.today().strftime("%m/%d/%Y")
    (directory / "GAMEINFO.QRV").write_bytes(
        bytes(RECORD_SIZE) + b"".join(game_record(n, today) for n in range(1, SLOTS + 1)))
    with socket_call(qrvl, directory) as call:
        for _ in range(redraws):
            call.mark = len(call.data)
            runs.append({})
            with counted(call.process.pid, runs[-1]):
                call.type(b"G\r\x00")
                call.wait_for(b"]: ", 10)
                call.settle(0.3)
    return median_of(runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", type=int, default=50)
    parser.add_argument("--screens", type=int, default=5)
    parser.add_argument("--qrvl", action="append")
    args = parser.parse_args()
    doors = [os.path.abspath(q) for q in (args.qrvl or [str(ROOT / "build" / "qrvl")])]
    for qrvl in doors:
        print("%s:" % qrvl)
        print("  system calls per key echoed at the menu prompt (the mean), keys typed 50 ms apart: %s"
              % key_echo(qrvl, args.keys, 0.05))
        print("  the same, each key typed as soon as the last is echoed: %s" % key_echo(qrvl, args.keys, 0))
        print("  system calls per full play screen: %s" % play_screen(qrvl, args.screens))
        print("  system calls per redraw of a 999-game menu: %s" % menu_redraw(qrvl, args.screens))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
