#!/usr/bin/python3
"""How much processor time an idle node at the menu takes while the game file
changes under it: two socket callers sit at the menu prompt on two nodes in
two game directories holding the same games. In one, a writer does what
another node does every 2 s (takes LOCK.QRV, writes game 1's slot with the
turn passed on and a new name, lets the lock go); in the other nothing
changes. Prints each door's CPU time over the same span as a share of one
core, how many updates the caller's menu got and the bytes they took, and how
long after a write the menu showed it (median and worst, and for the last
write).

With --games N the file holds N games (game 1 the caller's, the others between
two other players, so that working out the default reads every slot whenever
it is not the caller's turn in game 1). With --every 0.01 the writer makes 100
changes a second without waiting for the menu to follow.

Usage: bench/live_menu_cpu.py [seconds] [--every S] [--games N] [--qrvl PATH]
       (default 30 s, every 2 s, 1 game)
Example: bench/live_menu_cpu.py 30 --every 0.01 --games 999
Needs Debian's python3-pexpect and python3-pyte.
"""

import argparse
import contextlib
import datetime
import fcntl
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import CALLER, ROOT, doorkit, game_directory, median, socket_call  # noqa: E402

# The prompt's field drawn again: the end of every update that drew something.
UPDATE = doorkit.MENU_FIELD
# After the span: how long the menu is given to show the last write.
LAST_WRITE_SECONDS = 2.0


def today():
    return datetime.date.today().strftime("%m/%d/%Y")


def game_slot(turn, write=0):
    """Game 1: the caller against Alice, whose name carries the number of the
    write, so that every write changes the row."""
    return doorkit.game_record("Alice %05d" % write, CALLER["alias"], turn=turn, last_played=today())


def games(count):
    others = doorkit.game_record("Carl Cole", "Dina Dale", last_played=today())
    return [game_slot(1)] + [others] * (count - 1)


class Updates:
    """When each update of the caller's menu came, found by the field that
    ends it, counted from where the watch began."""

    def __init__(self, call):
        self.call = call
        self.start = len(call.data)
        self.looked = self.start
        self.times = []

    def read(self, timeout):
        self.call.read_some(timeout)
        now = time.monotonic()
        while True:
            found = self.call.data.find(UPDATE, self.looked)
            if found < 0:
                break
            self.times.append(now)
            self.looked = found + len(UPDATE)

    def bytes_sent(self):
        return len(self.call.data) - self.start

    def delay_after(self, written):
        """From a write to the first update after it, or None."""
        return next((t - written for t in self.times if t > written), None)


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
    parser.add_argument("--games", type=int, default=1)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()
    qrvl = os.path.abspath(args.qrvl)

    changing, still = game_directory("qrvl-bench-live-"), game_directory("qrvl-bench-still-")
    for directory in (changing, still):
        (directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file(games(args.games)))
    with contextlib.ExitStack() as stack:
        live = stack.enter_context(socket_call(qrvl, changing))
        idle = stack.enter_context(socket_call(qrvl, still))
        time.sleep(1.0)  # both settled at the prompt
        live.settle()
        idle.settle()

        updates = Updates(live)
        start_live, start_idle, wall_start = cpu(live), cpu(idle), time.monotonic()
        end = wall_start + args.seconds
        writes, turn = [], 1
        next_write = wall_start + args.every
        while time.monotonic() < end:
            now = time.monotonic()
            if now >= next_write:
                turn = 3 - turn
                locked_slot_write(changing, 1, game_slot(turn, len(writes) + 1))
                writes.append(time.monotonic())
                next_write = max(next_write + args.every, writes[-1])
            updates.read(max(0.0, min(next_write, end) - time.monotonic()))
            idle.read_some(0.0)
        wall = time.monotonic() - wall_start
        used_live, used_idle = cpu(live) - start_live, cpu(idle) - start_idle
        last_shown = time.monotonic() + LAST_WRITE_SECONDS
        while time.monotonic() < last_shown:
            updates.read(last_shown - time.monotonic())

    tick = 1.0 / os.sysconf("SC_CLK_TCK")
    delays = [d for d in (updates.delay_after(w) for w in writes) if d is not None]
    last = updates.delay_after(writes[-1]) if writes else None
    rate = ("every %.0f s" % args.every) if args.every >= 1 else ("%.0f times a second" % (1.0 / args.every))
    print("idle node at the menu, %d game%s, game file changed %s: %.3f%% of one core over %.0f s"
          " (%.2f s of CPU time); %d updates of the menu for %d writes, %d bytes sent to the caller;"
          " a write on the menu a median of %.1f ms after it (at most %.1f ms), the last write %s"
          % (args.games, "" if args.games == 1 else "s", rate, 100.0 * used_live / wall, wall, used_live,
             len(updates.times), len(writes), updates.bytes_sent(),
             1000.0 * median(delays) if delays else float("nan"), 1000.0 * max(delays) if delays else float("nan"),
             "after %.1f ms" % (1000.0 * last) if last is not None else "never shown"))
    print("idle node at the menu, no changes: %.3f%% of one core over %.0f s (%.2f s of CPU time;"
          " counted in ticks of %.2f s)" % (100.0 * used_idle / wall, wall, used_idle, tick))


if __name__ == "__main__":
    main()
