#!/usr/bin/python3
"""The sysop's maintenance commands of the built door, run at a real terminal:
a command that changes the files asks first, goes ahead on "y" only, and
leaves the terminal as an ordinary program does.

Usage: test_sysop_tools.py <path to qrvl> <data directory> [unittest options]
"""

import os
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


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
