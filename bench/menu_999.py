#!/usr/bin/python3
"""The menu with every slot in use: a game file of 999 games in play (none
the caller's), a remote caller on a DOOR32.SYS socket at the menu prompt who
toggles graphics ("G"), which clears and draws the whole menu again: the
header, the commands, the default answer (found by looking at every slot) and
a page of games. Times from the key to the prompt's "]: " and to the last byte
of the page, and counts the bytes of one redraw with colour. Then, where
strace is at hand, counts the system calls of a few redraws (from the key to
the door's next wait for a key) and the opens of the game file among them.
With --before, a door built from earlier code is measured the same way first,
so that both figures come from one run. Prints figures; passes or fails
nothing.

Usage: bench/menu_999.py [--redraws N] [--traced N] [--qrvl PATH] [--before PATH]
"""

import argparse
import collections
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, game_directory, median, socket_call  # noqa: E402
from doorkit import MENU_FIELD  # noqa: E402

RECORD_SIZE = 176
SLOTS = 999


def text_field(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def game_record(n, today):
    record = (text_field("Player %03d" % n, 30) + text_field("Rival %03d" % n, 30) + text_field(today, 10)
              + bytes([1 + n % 2, n % 20]) + bytes(27) + bytes([1 + n % 4, 0, 0]) + text_field("", 70))
    assert len(record) == RECORD_SIZE
    return record


def redraw(call):
    """Toggles graphics and waits for the whole menu, up to its input field."""
    call.type(b"G\r\x00")
    call.wait_for(b"]: ")
    call.wait_for(MENU_FIELD)


def traced_redraws(call, count):
    """The system calls of count redraws as strace sees the door make them, by
    name: all of them, and those on the game file (its name given, or a
    descriptor the door opened it on)."""
    with tempfile.NamedTemporaryFile(prefix="qrvl-strace-", suffix=".txt", delete=False) as log:
        path = log.name
    tracer = subprocess.Popen(["strace", "-f", "-o", path, "-p", str(call.process.pid)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        tracer.stderr.readline()  # "Process N attached": from here on every call is seen
        for _ in range(count):
            redraw(call)
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.wait()
    calls, on_game_file = collections.Counter(), collections.Counter()
    game_fds = set()
    with open(path, errors="replace") as lines:
        for line in lines:
            line = re.sub(r"^\d+\s+", "", line)
            if line.startswith(("<...", "+++", "---")):  # the end of a call already counted, a signal
                continue
            name, _, rest = line.partition("(")
            calls[name] += 1
            first = rest.split(",", 1)[0].split(")", 1)[0]
            if "GAMEINFO.QRV" in line or first in game_fds:
                on_game_file[name] += 1
                opened = re.search(r"= (\d+)$", line.strip())
                if name in ("open", "openat") and opened:
                    game_fds.add(opened.group(1))
                if name == "close":
                    game_fds.discard(first)
    os.unlink(path)
    return calls, on_game_file


def run_time_ns(pid):
    """The processor time the process has had so far, in nanoseconds (the
    scheduler's own count, finer than the clock ticks of /proc/PID/stat)."""
    with open("/proc/%d/schedstat" % pid) as stat:
        return int(stat.read().split()[0])


def summary(calls, count):
    return ", ".join("%s %.0f" % (name, n / count) for name, n in calls.most_common(6))


def measure(qrvl, redraws, traced):
    """One door's figures, printed on two lines."""
    directory = game_directory("qrvl-menu-")
    today = datetime.date.today().strftime("%m/%d/%Y")
    (directory / "GAMEINFO.QRV").write_bytes(
        bytes(RECORD_SIZE) + b"".join(game_record(n, today) for n in range(1, SLOTS + 1)))
    with socket_call(os.path.abspath(qrvl), directory) as call:
        to_prompt, to_page, colour_bytes = [], [], []
        ran_before = run_time_ns(call.process.pid)
        for i in range(redraws * 2):
            start_byte = len(call.raw)
            sent = time.perf_counter()
            call.type(b"G\r\x00")
            to_prompt.append(call.wait_for(b"]: ") - sent)
            to_page.append(call.settle(0.3) - sent)
            if i % 2 == 1:  # graphics back on: a redraw in colour
                colour_bytes.append(len(call.raw) - start_byte)
        ran = (run_time_ns(call.process.pid) - ran_before) / len(to_page)
        if b"Player 014" not in call.data:
            print("warning: the page of games was not seen")
        print("menu with %d games drawn again (%s): key to prompt median %.2f ms, key to last byte of the page"
              " median %.2f ms (%d redraws); %d bytes a redraw in colour"
              % (SLOTS, qrvl, 1000 * median(to_prompt), 1000 * median(to_page), len(to_page),
                 median(colour_bytes)))
        # What the door itself spends, which a busy machine does not inflate.
        print("  the door's processor time a redraw: %.2f ms (mean over %d)" % (ran / 1e6, len(to_page)))
        if traced <= 0:
            return
        if not shutil.which("strace"):
            print("  system calls: strace is not installed")
            return
        calls, on_game_file = traced_redraws(call, traced)
        print("  system calls a redraw (strace, %d redraws): %.0f (%s); on the game file %.0f (%s)"
              % (traced, sum(calls.values()) / traced, summary(calls, traced),
                 sum(on_game_file.values()) / traced, summary(on_game_file, traced)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--redraws", type=int, default=20)
    parser.add_argument("--traced", type=int, default=4, help="redraws counted with strace (0: none)")
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    parser.add_argument("--before", help="a qrvl built from earlier code, measured first")
    args = parser.parse_args()
    for qrvl in ([args.before] if args.before else []) + [args.qrvl]:
        measure(qrvl, args.redraws, args.traced)


if __name__ == "__main__":
    main()
