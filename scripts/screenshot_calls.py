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
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pyte

WAIT = 20  # seconds for one prompt
BBS = "Quorvale Test BBS"
CONFIG = f"{BBS}\r\nSysop\r\nQRVLTOP.TXT\r\nQRVLTOP.ANS\r\n60\r\n5\r\nN\r\n"
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
COLOURS = {"black": 0, "red": 1, "green": 2, "brown": 3, "yellow": 3, "blue": 4, "magenta": 5,
           "cyan": 6, "white": 7}


def untelnet(data):
    """The bytes a telnet client shows: commands taken out, IAC IAC made one."""
    out = bytearray()
    i = 0
    while i < len(data):
        byte = data[i]
        if byte != IAC:
            out.append(byte)
            i += 1
        elif i + 1 < len(data) and data[i + 1] == IAC:
            out.append(IAC)
            i += 2
        elif i + 1 < len(data) and data[i + 1] in (WILL, WONT, DO, DONT):
            i += 3
        elif i + 1 < len(data) and data[i + 1] == SB:
            end = data.find(bytes([IAC, SE]), i)
            i = len(data) if end < 0 else end + 2
        else:
            i += 2
    return bytes(out)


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
        door_end, self.sock = socket.socketpair()
        drop = directory / f"node{node}" / "DOOR32.SYS"
        drop.parent.mkdir(exist_ok=True)
        lines = ["2", str(door_end.fileno()), "38400", BBS, "1", name, name, "100", "60", "1", str(node)]
        drop.write_text("\r\n".join(lines) + "\r\n")
        with open(directory / f"node{node}.log", "ab") as log:
            self.process = subprocess.Popen([qrvl, str(drop), str(node)], cwd=directory,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=log, pass_fds=(door_end.fileno(),))
        door_end.close()
        self.raw = bytearray()
        self.mark = 0
        self.answer("Do you wish ANSI color? (Y/n): ", "\r")
        self.answer("Press Any Key to Continue: ", " ")

    def pump(self, seconds):
        deadline = time.time() + seconds
        while True:
            left = deadline - time.time()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return
            data = self.sock.recv(65536)
            if not data:
                return
            self.raw += data

    def text(self):
        return untelnet(bytes(self.raw)).decode("cp437")

    def answer(self, expect, send):
        deadline = time.time() + WAIT
        while expect not in self.text()[self.mark:]:
            if time.time() > deadline:
                sys.exit(f"never saw {expect!r}; last received:\n{self.text()[-2000:]}")
            self.pump(0.2)
        self.mark = self.text().index(expect, self.mark) + len(expect)
        if send is not None:
            self.sock.sendall(send.encode("cp437"))

    def screen(self):
        """What the caller's terminal shows now, as one 80 x 25 ANSI file: the
        bytes from the last screen clear on, run through a terminal emulator
        and written out cell by cell (so that erases to the end of a line
        keep their colour)."""
        self.pump(0.5)
        data = untelnet(bytes(self.raw))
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
        self.process.wait(timeout=WAIT)
        self.sock.close()


def play(call, moves):
    for move in moves:
        call.answer("Select: ", move + "\r")


def main():
    qrvl, data_dir, menu_out, play_out = sys.argv[1:5]
    qrvl = os.path.abspath(qrvl)
    directory = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-shots-"))
    try:
        for item in pathlib.Path(data_dir).iterdir():
            if item.is_file():
                shutil.copy(item, directory / item.name)
        (directory / "QRVL.CFG").write_text(CONFIG)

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
        alice.sock.sendall(b"1\r")
        alice.answer("Select: ", None)
        pathlib.Path(play_out).write_bytes(alice.screen())
        alice.sock.sendall(b"Q\r")
        alice.answer("(y/N): ", "y\r")
        alice.hang_up()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
