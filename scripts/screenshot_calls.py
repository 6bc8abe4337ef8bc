#!/usr/bin/python3
"""Plays a few calls of the door as remote callers (DOOR32.SYS with an
inherited telnet socket) in a fresh game directory seeded from data/, and
saves what the last caller's terminal received at two moments as complete
80 x 25 ANSI screens in code page 437: the menu with games listed, and the
play screen of a game with pieces on its boards.

Usage: screenshot_calls.py <path to qrvl> <data directory> <menu.ans> <play.ans>
"""

import os
import pathlib
import shutil
import sys

import pyte

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import doorkit  # noqa: E402

BBS = "Quorvale Test BBS"
CONFIG = f"{BBS}\r\nSysop\r\nQRVLTOP.TXT\r\nQRVLTOP.ANS\r\n60\r\n5\r\nN\r\n"
COLOURS = {"black": 0, "red": 1, "green": 2, "brown": 3, "yellow": 3, "blue": 4, "magenta": 5,
           "cyan": 6, "white": 7}


def cell_bytes(cell):
    """One screen cell as an SGR sequence and its CP437 byte."""
    fg, bg = cell.fg, cell.bg
    if cell.reverse:
        fg, bg = bg if bg != "default" else "black", fg if fg != "default" else "white"
    codes = ["0"]
    if cell.bold or fg.startswith("bright"):
        codes.append("1")
    if getattr(cell, "blink", False):
        codes.append("5")
    codes.append(str(30 + COLOURS.get(fg.replace("bright", ""), 7)))
    codes.append(str(40 + COLOURS.get(bg.replace("bright", ""), 0)))
    return f"\x1b[{';'.join(codes)}m".encode() + cell.data.encode("cp437", "replace")


class Call:
    """One caller's call on one node: a door process with its own socket."""

    def __init__(self, qrvl, directory, node, name):
        self.line = doorkit.SocketCall(directory, [f"node{node}/DOOR32.SYS", str(node)],
                                       drop=f"node{node}/DOOR32.SYS", log=directory / f"node{node}.log",
                                       qrvl=qrvl, render=False, name=name, bbs=BBS, node=node)
        self.answer("Do you wish ANSI color? (Y/n): ", "\r")
        self.answer("Press Any Key to Continue: ", " ")

    def answer(self, expect, send):
        self.line.wait_for(expect)
        if send is not None:
            self.line.type(send.encode("cp437"))

    def screen(self):
        """What the caller's terminal shows now, as one 80 x 25 ANSI file: the
        bytes from the last screen clear on, run through a terminal emulator
        and written out cell by cell (so that erases to the end of a line
        keep their colour)."""
        self.line.settle(0.5)
        data = bytes(self.line.data)
        screen = pyte.Screen(80, 25)
        pyte.Stream(screen).feed(data[max(data.rfind(b"\x1b[2J"), 0):].decode("cp437"))
        out = bytearray()
        for row in range(25):
            # The last column first, then the rest of the row: a renderer that
            # wraps after column 80 then never spills into the next row.
            for first, columns in ((80, [79] if row < 24 else []), (1, range(79))):
                out += f"\x1b[{row + 1};{first}H".encode()
                for column in columns:
                    out += cell_bytes(screen.buffer[row][column])
        return bytes(out + b"\x1b[0m")

    def hang_up(self):
        self.answer(")uit [", "Q\r")
        self.answer("Press Any Key to Continue: ", " ")
        doorkit.wait_for_exit(self.line.process)
        self.line.sock.close()


def play(call, moves):
    for move in moves:
        call.answer("Select: ", move + "\r")


def main():
    qrvl, data_dir, menu_out, play_out = sys.argv[1:5]
    qrvl = os.path.abspath(qrvl)
    directory = doorkit.game_directory(CONFIG, prefix="qrvl-shots-", data_dir=data_dir)
    try:
        alice = Call(qrvl, directory, 1, "Alice Able")
        for style, moves in (("3", ["B2", "A1", "C3"]), ("1", ["A1", "B2", "C1"]),
                             ("2", ["C3", "B2", "A2"]), ("4", ["A3", "C1", "B2"])):
            alice.answer(")uit [", "S\r")
            alice.answer("(1, 2, 3, or 4) [", style + "\r")
            play(alice, moves)
            alice.answer("Select (Q/m/r/!):", "\r")
        alice.hang_up()

        bob = Call(qrvl, directory, 2, "Bob Baker")
        for game, moves in ((1, ["A1", "C1", "B3"]), (2, ["B1", "A3", "A1"])):
            bob.answer(")uit [", f"{game}\r")
            bob.answer("join this game? (y/N): ", "y\r")
            play(bob, moves)
            bob.answer("Select (Q/m/r/!):", "\r")
        bob.hang_up()

        alice = Call(qrvl, directory, 1, "Alice Able")
        alice.answer(")uit [", None)
        pathlib.Path(menu_out).write_bytes(alice.screen())
        alice.line.type(b"1\r")
        alice.answer("Select: ", None)
        pathlib.Path(play_out).write_bytes(alice.screen())
        alice.line.type(b"Q\r")
        alice.answer("(y/N): ", "y\r")
        alice.hang_up()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
