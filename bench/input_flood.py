#!/usr/bin/python3
"""A flood of input: a remote caller on a DOOR32.SYS telnet socket at the menu
prompt sends 2 MiB of junk (printable characters with telnet commands mixed
in, no Enter, no backspace). The prompt takes three characters and ignores the
rest, so the door stays at the prompt; three backspaces at the end show when
it has taken every byte. Prints the processor time (user and system) the door
spent on the flood, the median of the runs; passes or fails nothing.

Usage: bench/input_flood.py [--runs N] [--mib M] [--qrvl PATH]
"""

import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, doorkit, game_directory, median, socket_call  # noqa: E402

IAC, SB, SE, NOP, AYT, DO, ECHO = 255, 250, 240, 241, 246, 253, 1
TELNET_COMMANDS = [
    bytes([IAC, NOP]),
    bytes([IAC, AYT]),
    bytes([IAC, DO, ECHO]),  # the door offered to echo: agreeing again changes nothing
    bytes([IAC, SB, 200]) + b"junk" + bytes([IAC, SE]),  # an option nobody asked for
    bytes([IAC, IAC]),  # the data byte 255
]
RUB_OUT = b"\b\xb0\b" * 3  # three backspaces echoed: the prompt is empty again


def junk(size, seed):
    """Printable characters and now and then a telnet command."""
    rng = random.Random(seed)
    parts, length = [b"abc"], 3
    while length < size:
        if rng.random() < 0.02:
            part = rng.choice(TELNET_COMMANDS)
        else:
            part = bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randrange(1, 200)))
        parts.append(part)
        length += len(part)
    return b"".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mib", type=float, default=2.0)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()

    size = int(args.mib * 1024 * 1024)
    with socket_call(os.path.abspath(args.qrvl), game_directory("qrvl-flood-")) as call:
        cpu, user, system, wall = [], [], [], []
        for run in range(args.runs):
            flood = junk(size, run)
            user_before, system_before = doorkit.cpu_seconds(call.process.pid)
            started = time.perf_counter()
            call.type(flood + b"\b\b\b")
            call.wait_for(RUB_OUT, 600)
            wall.append(time.perf_counter() - started)
            user_after, system_after = doorkit.cpu_seconds(call.process.pid)
            user.append(user_after - user_before)
            system.append(system_after - system_before)
            cpu.append(user[-1] + system[-1])
        print("%.1f MiB of junk input at the menu prompt over a socket: median %.2f s of CPU"
              " (user %.2f, system %.2f), %.2f s wall (%d runs)"
              % (args.mib, median(cpu), median(user), median(system), median(wall), args.runs))


if __name__ == "__main__":
    main()
