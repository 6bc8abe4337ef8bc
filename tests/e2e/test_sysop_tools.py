#!/usr/bin/python3
"""The sysop's maintenance commands of the built door, run at a real terminal:
a command that changes the files asks first, goes ahead on "y" only, and
leaves the terminal as an ordinary program does.

Usage: test_sysop_tools.py <path to qrvl> <data directory> [unittest options]
"""

import os
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

RECORD_SIZE = 176


def text_field(text, capacity):
    data = text.encode("cp437")
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def game_slot(player1, player2):
    """A game in play, as the door keeps it in a slot of GAMEINFO.QRV."""
    return (text_field(player1, 30) + text_field(player2, 30) + text_field("03/07/1994", 10) + bytes([1, 3])
            + bytes(27) + bytes([2, 0, 0]) + text_field("", 70))


class AskedAtTheTerminal(unittest.TestCase):
    def setUp(self):
        self.directory = doorkit.game_directory()
        self.games = self.directory / "GAMEINFO.QRV"
        self.games.write_bytes(bytes(RECORD_SIZE) + game_slot("Ann Lee", "Bob Smith"))

    def free_game_one(self, answer):
        door = doorkit.PtyDoor(["/FREE:1"], self.directory)
        self.addCleanup(door.close)
        door.wait_for_text("Are you sure? (y/N)")
        modes_while_asking = door.modes()
        door.send(answer + "\r")
        status = door.exit_status()
        return door, status, modes_while_asking

    def test_only_yes_goes_ahead(self):
        before = self.games.read_bytes()
        for answer in ("", "n", "no"):
            with self.subTest(answer=answer):
                door, status, _ = self.free_game_one(answer)
                self.assertEqual(status, 1, door.dump())
                self.assertIn("Nothing changed.", door.text())
                self.assertEqual(self.games.read_bytes(), before)

        door, status, modes = self.free_game_one("y")
        self.assertEqual(status, 0, door.dump())
        # Plain lines from the top, as any command-line program writes them.
        self.assertEqual(door.row(1).rstrip(), "This frees game #1 (Ann Lee against Bob Smith).")
        self.assertEqual(door.row(2).rstrip(), "Are you sure? (y/N) y")
        self.assertEqual(door.row(3).rstrip(), " \u25ac Removing game #1.")
        after = self.games.read_bytes()
        self.assertEqual(after[RECORD_SIZE:RECORD_SIZE + 31], text_field("Waiting", 30))
        self.assertEqual(after[RECORD_SIZE + 31:], before[RECORD_SIZE + 31:])
        # The terminal stayed in its line mode with echo: nothing took it over.
        self.assertTrue(modes[3] & termios.ICANON and modes[3] & termios.ECHO)


def house_slot(player1, turn):
    """A game of player1 against The House, nothing placed yet, whoever's turn it is."""
    return (text_field(player1, 30) + text_field("The House", 30) + text_field("03/07/1994", 10) + bytes([turn, 3])
            + bytes(27) + bytes([4, 0, 0]) + text_field("Your move", 70))


class HouseCommand(unittest.TestCase):
    """qrvl /HOUSE, as a timed event of the BBS runs it."""

    def setUp(self):
        self.directory = doorkit.game_directory()
        self.addCleanup(__import__("shutil").rmtree, self.directory, True)
        self.games = self.directory / "GAMEINFO.QRV"
        (self.directory / "QRVLOPTS.CFG").write_bytes(b"house_name = The House\r\nhouse_level = 3\r\n")

    def house(self):
        return subprocess.Popen([doorkit.QRVL, "/HOUSE"], cwd=self.directory, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def turn_of(self, slot):
        return self.games.read_bytes()[RECORD_SIZE * slot + 73]

    def test_two_at_once_make_one_move_in_each_game(self):
        slots = [house_slot("Caller %d" % n, 2) for n in range(1, 9)] + [house_slot("Ann Lee", 1)]
        self.games.write_bytes(bytes(RECORD_SIZE) + b"".join(slots))
        runs = [self.house(), self.house()]
        outputs = [run.communicate(timeout=doorkit.WAIT) for run in runs]
        for run, (out, err) in zip(runs, outputs):
            self.assertEqual(run.returncode, 0, err)
        moved = sorted(line for out, _ in outputs for line in out.splitlines() if "moved" in line)
        self.assertEqual(moved, sorted("The House moved in game #%d." % n for n in range(1, 9)), outputs)
        data = self.games.read_bytes()
        for n in range(1, 9):
            cells = data[RECORD_SIZE * n + 75:RECORD_SIZE * n + 102]
            self.assertEqual(self.turn_of(n), 1, "game %d" % n)
            self.assertEqual(data[RECORD_SIZE * n + 74], 4, "game %d: one turn, not two" % n)
            self.assertEqual(cells.count(2), 3, "game %d: one piece a board" % n)
            self.assertEqual(data[RECORD_SIZE * n + 105], 0, "game %d: the house leaves no message" % n)
        self.assertEqual(self.turn_of(9), 1, "Ann's move: nothing done")
        self.assertFalse((self.directory / "LOCK.QRV").exists())

        out, err = self.house().communicate(timeout=doorkit.WAIT)
        self.assertEqual(out, "No game waits on The House.\n", err)

    def test_off_or_badly_set_is_one_line_and_exit_code_1(self):
        self.games.write_bytes(bytes(RECORD_SIZE) + house_slot("Ann Lee", 2))
        before = self.games.read_bytes()
        for options, said in ((b"; nothing on\r\n", "The house player is off"),
                              (b"house_name = The House\r\nhouse_level = 4\r\n",
                               'Bad value for house_level in QRVLOPTS.CFG: "4" (1, 2 or 3).')):
            with self.subTest(options=options):
                (self.directory / "QRVLOPTS.CFG").write_bytes(options)
                run = self.house()
                out, err = run.communicate(timeout=doorkit.WAIT)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(out, "")
                self.assertIn(said, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertEqual(self.games.read_bytes(), before)


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
