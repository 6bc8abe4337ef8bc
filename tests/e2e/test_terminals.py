#!/usr/bin/python3
"""The caller's terminal over a real socket: a terminal model that behaves
like xterm (clearing the screen leaves the cursor where it is, ESC[6n is
answered from what has been drawn) decodes what the door sends as UTF-8 or
as CP437. The door asks the terminal which it is, unless /UTF8 or /CP437
says so; a terminal that never answers costs the call little time.

Usage: test_terminals.py <path to qrvl> <data directory> [unittest options]
"""

import codecs
import os
import sys
import time
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

CONFIG = "Terminal Test BBS\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n3\r\nN\r\n"
CALLER = dict(name="Term Caller", alias="Termy", bbs="Terminal Test BBS", minutes=30)
PROBE_REQUEST = b"\x1b[6n"
COLOUR_QUESTION = "Do you wish ANSI color? (Y/n): "


class AnsweringScreen(doorkit.XtermScreen):
    """An xterm-like screen whose answers to status requests go back to the
    door (answer is None: a terminal that never answers)."""

    def __init__(self, answer):
        super().__init__(doorkit.COLUMNS, doorkit.ROWS)
        self.answer = answer

    def write_process_input(self, data):
        if self.answer is not None:
            self.answer(data.encode("ascii"))


class Terminal(doorkit.SocketCall):
    """The door on a DOOR32.SYS telnet socket, its caller a terminal that
    decodes the bytes as the given encoding and answers ESC[6n when asked to."""

    def __init__(self, test, args=("DOOR32.SYS",), encoding="utf-8", answers=True):
        directory = doorkit.game_directory(CONFIG, prefix="qrvl-e2e-term-")
        self.directory = directory
        self.started = time.perf_counter()
        super().__init__(directory, args, log=directory / "stderr.log", render=False, **CALLER)
        test.addCleanup(self.end)
        self.screen = AnsweringScreen(self.sock.sendall if answers else None)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(encoding)(errors="replace")

    def feed(self, data):
        self.raw += data
        plain = self.telnet.feed(data)
        self.data += plain
        self.text += plain.decode("cp437")
        self.stream.feed(self.decoder.decode(plain))

    def end(self):
        if not self.closed:
            self.hang_up()

    def wait_for_log(self, text):
        self.wait_until("%r in the door's log" % text, lambda: text in self.log_text())


def after_probe(call):
    """What the door sent after the probe's wipe."""
    wipe = call.data.find(b"\r  \r")
    return bytes(call.data[wipe + 4:]) if wipe >= 0 else bytes(call.data)


class Detection(unittest.TestCase):
    def test_terminal_that_never_answers_gets_cp437_within_three_seconds(self):
        call = Terminal(self, answers=False)
        arrived = call.wait_for(COLOUR_QUESTION)
        self.assertLess(arrived - call.started, 3.0)
        self.assertIn(PROBE_REQUEST, call.data)
        call.wait_for_log("Caller's terminal: CP437")

    def test_switches_send_no_probe(self):
        for switch, name in (("/UTF8", "UTF-8"), ("/cp437", "CP437")):
            with self.subTest(switch):
                call = Terminal(self, args=("DOOR32.SYS", switch))
                call.wait_for(COLOUR_QUESTION)
                call.wait_for_log("Caller's terminal: " + name)
                self.assertNotIn(PROBE_REQUEST, call.data)
                call.end()

    def test_cp437_terminal_that_answers_gets_todays_bytes(self):
        call = Terminal(self, encoding="cp437")
        call.to_menu()
        self.assertIn("Caller's terminal: CP437", call.log_text())
        menu = after_probe(call)
        self.assertIn(b"\xcd" * 10, menu)  # the double rule as CP437 bytes
        self.assertIn(b"\x1b[2J\x1b[H", menu)
        self.assertEqual(menu.count(b"\x1b[2J"), menu.count(b"\x1b[2J\x1b[H"))
        self.assertIn("(Q)uit [", call.row(22))

    def test_utf8_terminal_gets_the_menu_in_utf8(self):
        call = Terminal(self, encoding="utf-8")
        call.to_menu(field="\u2591\u2591\u2591\b\b\b".encode("utf-8"))
        self.assertIn("Caller's terminal: UTF-8", call.log_text())
        menu = after_probe(call)
        menu.decode("utf-8")  # every byte 128-255 is part of a UTF-8 character
        self.assertEqual(menu.count(b"\x1b[2J"), menu.count(b"\x1b[2J\x1b[H"))
        self.assertTrue(call.row(1).startswith(" Quorvale Version"), call.row(1))  # the title bar
        self.assertEqual(call.row(3)[:79], "\u2550" * 79)                        # the double rule
        self.assertTrue(call.row(4).startswith(" ### Player 1"), call.row(4))      # the column heads
        self.assertIn("(Q)uit [", call.row(22))

        # A message typed with accented letters is kept in the game as CP437.
        call.type(b"S\r")
        call.wait_for("(1, 2, 3, or 4) [")
        call.type(b"1\r")
        for _ in range(3):
            call.wait_for("Select: ")
            call.type(b"a1\r")
        call.wait_for("Select (Q/m/r/!):")
        call.type(b"m\r")
        call.wait_for("Message: ")
        call.type("Caf\u00e9 d\u00e9j\u00e0\r".encode("utf-8"))
        call.wait_for("Select (Q/m/r/!):")
        call.type(b"q\r")
        call.wait_for(")uit [")
        record = (call.directory / "GAMEINFO.QRV").read_bytes()[176:352]
        typed = "Caf\u00e9 d\u00e9j\u00e0".encode("cp437")
        self.assertEqual(record[105:106 + record[105]], bytes([len(typed)]) + typed)


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
