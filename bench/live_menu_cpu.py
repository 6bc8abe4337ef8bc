#!/usr/bin/python3
"""How much processor time an idle node at the menu takes while the game file
changes under it: two socket callers sit at the menu prompt on two nodes in
two game directories. In one, a writer does what another node does every 2 s
(takes LOCK.QRV, writes game 1's slot with the turn passed on, lets the lock
go); in the other nothing changes. Prints each door's CPU time over the same
span as a share of one core, how many writes reached the caller's menu and
the median time from a write to the menu brought up to date.

Usage: bench/live_menu_cpu.py [seconds] [--every S] [--qrvl PATH]   (default 30 s, every 2 s)
Needs Debian's python3-pexpect and python3-pyte.
"""

import argparse
import contextlib
import datetime
import fcntl
import os
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import CALLER, ROOT, doorkit, game_directory, socket_call  # noqa: E402

# The menu's status line drawn again at its place: the start of every update.
UPDATE = b"\x1b[1;1H"


def game_slot(turn):
    today = datetime.date.today().strftime("%m/%d/%Y")
    return doorkit.game_record("Alice Able", CALLER["alias"], turn=turn, last_played=today)


def locked_slot_write(directory, slot, record):
    """What a node does to save a game: LOCK.QRV made in one step and held
    under a kernel lock, the slot written in place, the lock file removed."""
    lock = directory / "LOCK.QRV"
    while True:
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            break
        except FileExistsError:
            time.sleep(0.01)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        os.write(fd, ("Quorvale lock\r\n%s %d\r\n" % (socket.gethostname(), os.getpid())).encode())
        game = os.open(directory / "GAMEINFO.QRV", os.O_WRONLY)
        try:
            os.pwrite(game, record, doorkit.RECORD * slot)
        finally:
            os.close(game)
    finally:
        os.unlink(lock)
        os.close(fd)


def cpu(call):
    return sum(doorkit.cpu_seconds(call.process.pid))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("seconds", nargs="?", type=float, default=30.0)
    parser.add_argument("--every", type=float, default=2.0)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()
    qrvl = os.path.abspath(args.qrvl)

    changing, still = game_directory("qrvl-bench-live-"), game_directory("qrvl-bench-still-")
    for directory in (changing, still):
        (directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([game_slot(1)]))
    with contextlib.ExitStack() as stack:
        live = stack.enter_context(socket_call(qrvl, changing))
        idle = stack.enter_context(socket_call(qrvl, still))
        time.sleep(1.0)  # both settled at the prompt
        live.settle()
        idle.settle()

        start_live, start_idle, wall_start = cpu(live), cpu(idle), time.monotonic()
        delays, turn, writes = [], 1, 0
        next_write = wall_start + args.every
        while time.monotonic() < wall_start + args.seconds:
            if time.monotonic() >= next_write:
                turn = 3 - turn
                locked_slot_write(changing, 1, game_slot(turn))
                written, writes = time.monotonic(), writes + 1
                next_write += args.every
                seen = live.data.count(UPDATE)
                while live.data.count(UPDATE) == seen and time.monotonic() < written + 1.5:
                    live.read_some(0.05)
                if live.data.count(UPDATE) > seen:
                    delays.append(time.monotonic() - written)
            live.read_some(0.05)
            idle.read_some(0.0)
        wall = time.monotonic() - wall_start
        used_live, used_idle = cpu(live) - start_live, cpu(idle) - start_idle

    tick = 1.0 / os.sysconf("SC_CLK_TCK")
    print("idle node at the menu, game file changed every %.0f s: %.3f%% of one core over %.0f s"
          " (%.2f s of CPU time); %d of %d writes reached the menu, median %.1f ms after the write"
          % (args.every, 100.0 * used_live / wall, wall, used_live, len(delays), writes,
             1000.0 * statistics.median(delays) if delays else float("nan")))
    print("idle node at the menu, no changes: %.3f%% of one core over %.0f s (%.2f s of CPU time;"
          " counted in ticks of %.2f s)" % (100.0 * used_idle / wall, wall, used_idle, tick))


if __name__ == "__main__":
    main()
