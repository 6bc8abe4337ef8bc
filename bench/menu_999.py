#!/usr/bin/python3
"""The menu with every slot in use: a game file of 999 games in play (none
the caller's), a remote caller on a DOOR32.SYS socket at the menu prompt who
toggles graphics ("G"), which clears and draws the whole menu again: the
header, the commands, the default answer (found by reading every slot) and a
page of games. Times from the key to the prompt's "]: " and to the last byte
of the page, and counts the bytes of one redraw with colour. Prints figures;
passes or fails nothing.

Usage: bench/menu_999.py [--redraws N] [--qrvl PATH]
"""

import argparse
import datetime
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, game_directory, median, socket_call  # noqa: E402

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--redraws", type=int, default=20)
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    args = parser.parse_args()

    directory = game_directory("qrvl-menu-")
    today = datetime.date.today().strftime("%m/%d/%Y")
    (directory / "GAMEINFO.QRV").write_bytes(
        bytes(RECORD_SIZE) + b"".join(game_record(n, today) for n in range(1, SLOTS + 1)))
    with socket_call(os.path.abspath(args.qrvl), directory) as call:
        to_prompt, to_page, colour_bytes = [], [], []
        for i in range(args.redraws * 2):
            start_byte = len(call.raw)
            sent = time.perf_counter()
            call.type(b"G\r\x00")
            to_prompt.append(call.wait_for(b"]: ") - sent)
            to_page.append(call.settle(0.3) - sent)
            if i % 2 == 1:  # graphics back on: a redraw in colour
                colour_bytes.append(len(call.raw) - start_byte)
        if b"Player 014" not in call.data:
            print("warning: the page of games was not seen")
        print("menu with %d games drawn again: key to prompt median %.2f ms, key to last byte of the page"
              " median %.2f ms (%d redraws); %d bytes a redraw in colour"
              % (SLOTS, 1000 * median(to_prompt), 1000 * median(to_page), len(to_page), median(colour_bytes)))


if __name__ == "__main__":
    main()
