#!/usr/bin/python3
"""A watcher that reads nothing: a remote caller on a DOOR32.SYS socket at the
menu prompt, and a watcher attached to the node's socket that never reads a
frame. The caller types and takes back a character 200 times, 400 screens
for the watcher, more than any socket buffer holds, then types a key and
times its echo; the door lets the watcher go once it has taken nothing for a
while. Prints the echo time with the watcher stuck, against one without a
watcher, and the seconds from the typing to the watcher's drop. Passes or
fails nothing.

Usage: bench/stuck_watcher.py [--qrvl PATH]
"""

import argparse
import os
import select
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, doorkit, game_directory, socket_call  # noqa: E402

NODE = 4


def echo_ms(call):
    """Types a key at the menu prompt and takes it back; the milliseconds to its echo."""
    call.mark = len(call.data)
    sent = time.perf_counter()
    call.type(b"z")
    arrived = call.wait_for(b"z", 30)
    call.type(b"\b")
    call.wait_for(b"\b\xb0\b", 30)
    return 1000 * (arrived - sent)


def dropped(sock):
    poller = select.poll()
    poller.register(sock, select.POLLRDHUP)
    return bool(poller.poll(0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()

    directory = game_directory("qrvl-stuck-")
    with socket_call(os.path.abspath(args.qrvl), directory, args=("DOOR32.SYS", str(NODE))) as call:
        alone = echo_ms(call)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as stuck:
            stuck.connect(str(directory / f"QRVLNODE{NODE}.SOCK"))
            flooded = time.perf_counter()
            doorkit.type_and_take_back(call, 200)
            with_stuck = echo_ms(call)
            while not dropped(stuck) and time.perf_counter() - flooded < 60:
                call.settle(0.2)
            drop = time.perf_counter() - flooded
        print("key to echo at the menu prompt: %.2f ms without a watcher, %.2f ms after 400 screens with a"
              " watcher that reads nothing; the watcher let go %.1f s after the typing began"
              % (alone, with_stuck, drop))


if __name__ == "__main__":
    main()
