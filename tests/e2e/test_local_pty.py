#!/usr/bin/python3
"""The built door in local mode on a real pseudo-terminal, as a sysop starts
it: the login in line mode, then the curses screen, rendered by an independent
terminal emulator and checked cell by cell.

Usage: test_local_pty.py <path to qrvl> <data directory> [unittest options]
"""

import os
import shutil
import signal
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

COLUMNS = doorkit.COLUMNS
CONFIG = "Quorvale Test BBS\nsysop person\nTOPTEN.TXT\nTOPTEN.ANS\n60\n3\nN\n"
CALLER = "Ada Tester"


def seeded_directory(config=True):
    """A fresh game directory with the supplied data files but our own
    configuration; a plain title picture stands in for one that the data
    directory does not hold."""
    directory = doorkit.game_directory(CONFIG if config else None)
    if not config:
        (directory / "QRVL.CFG").unlink(missing_ok=True)
    for title in ("qrvltitl.ans", "qrvltitl.asc"):
        if not any(f.name.lower() == title for f in directory.iterdir()):
            (directory / title).write_bytes(b"\r\n  QUORVALE\r\n")
    return directory


def Door(test, args, directory, term="xterm-256color", lang="C.UTF-8"):
    """The door on a pty, its clock pinned so that no minute ends while a
    test looks at the minutes or at an idle screen."""
    door = doorkit.PtyDoor(args, directory, term, lang, env=doorkit.pinned_clock())
    test.addCleanup(door.close)
    return door


def line_mode(modes):
    lflag = modes[3]
    return bool(lflag & termios.ECHO) and bool(lflag & termios.ICANON)


class LocalSession(unittest.TestCase):
    """One whole local call: login, ANSI question, title, menu, exit."""

    def setUp(self):
        self.directory = seeded_directory()
        self.addCleanup(shutil.rmtree, self.directory, True)

    def log_in(self, door):
        """Answers the two login questions, asked in line mode before curses
        takes the terminal, up to the door's first question; gives the
        terminal modes of before."""
        door.wait_for_text("What is your name: ")
        modes_before = door.modes()
        self.assertTrue(line_mode(modes_before))
        door.send(CALLER + "\r")
        door.wait_for_text("Do you wish ANSI graphics? (Y/n) ")
        door.send("Y\r")
        door.wait_for_text("Do you wish ANSI color? (Y/n): ")
        self.assertFalse(line_mode(door.modes()), "the door reads keys one by one")
        return modes_before

    def assert_terminal_given_back(self, door, modes_before):
        """The normal screen with the login on it, and the modes of before."""
        text = door.text()
        self.assertIn("What is your name: " + CALLER, text)
        self.assertNotIn("Do you wish ANSI color?", text)
        self.assertEqual(door.modes()[:4], modes_before[:4])

    def time_left(self, door):
        return int(door.row(24)[63:].split(":")[1])

    def check_session(self, term, lang, glyphs):
        door = Door(self, ["/L"], self.directory, term, lang)
        modes_before = self.log_in(door)
        door.send("\r")

        # Title screen and status bar.
        door.wait_for_text_at(23, 26, "Press Any Key to Continue: ")
        self.assertEqual(door.text_at(1, 49, 21), "Quorvale Version 1.10")
        title = door.cell(1, 49)
        self.assertEqual((title.fg, title.bold), ("red", True), "bright red title")
        self.assertTrue(door.row(24).startswith(" Name: " + CALLER + "  "), door.row(24))
        self.assertEqual(door.text_at(25, 63, 15), "ALT-F1 for HELP")
        for row in (24, 25):
            for column in range(1, COLUMNS + 1):
                cell = door.cell(row, column)
                self.assertEqual((cell.fg, cell.bg), ("black", "white"),
                                 "bar colours at row %d column %d" % (row, column))

        # The sysop's keys as a terminal sends them: ALT-F1, cursor up and down.
        door.send("\x1b[1;3P")
        door.wait_for_text_at(25, 1, glyphs["help"])
        minutes = self.time_left(door)
        door.send("\x1b[A")
        door.wait_for("one more minute", lambda: self.time_left(door) == minutes + 1)
        door.send("\x1bOB\x1bOB")
        door.wait_for("two minutes less", lambda: self.time_left(door) == minutes - 1)

        # The menu.
        door.send(" ")
        door.wait_for_text("(Q)uit [Q]: ")
        self.assertTrue(door.row(1).startswith(" Quorvale Version 1.10"), door.row(1))
        self.assertIn("Timeleft: ", door.row(1))
        status = door.cell(1, 2)
        self.assertEqual((status.fg, status.bold, status.bg), ("white", True, "blue"),
                         "bright white on blue")
        self.assertEqual(door.row(3), glyphs["rule"] * 79 + " ")
        self.assertTrue(door.row(4).startswith(" ### Player 1               Player 2"), door.row(4))
        self.assertTrue(door.row(21).startswith("(#) Play/Veiw a game, (S)tart a new game"))
        prompt = door.row(22).index("(Q)uit [Q]: ") + len("(Q)uit [Q]: ") + 1
        self.assertEqual(door.text_at(22, prompt, 3), glyphs["field"] * 3)

        # Nothing changes while the prompt waits, so nothing is sent.
        door.pump(0.5)
        before = door.bytes_seen
        door.pump(1.5)
        self.assertEqual(door.bytes_seen, before, "output while idle")

        # A typed character is one changed cell, not a repainted screen.
        typed, shown = glyphs["typed"]
        before = door.bytes_seen
        door.send(typed)
        door.wait_for_text_at(22, prompt, shown + glyphs["field"] * 2)
        self.assertLess(door.bytes_seen - before, 100, "bytes sent for one typed key")
        door.send("\x7f")
        door.wait_for_text_at(22, prompt, glyphs["field"] * 3)

        door.send("Q\r")
        door.wait_for_text("Now returning you to Quorvale Test BBS...")
        door.wait_for_text_at(19, 26, "Press Any Key to Continue: ")
        door.send(" ")
        self.assertEqual(door.exit_status(), 0)

        self.assert_terminal_given_back(door, modes_before)
        self.assertFalse(os.path.exists(self.directory / "LOCK.QRV"))

    def test_utf8_colour_terminal(self):
        self.check_session("xterm-256color", "C.UTF-8", {
            "help": "  \u2191/\u2193 Mins    ALT: L=Local C=Chat",
            "rule": "\u2550",
            "field": "\u2591",
            "typed": ("\u00e9", "\u00e9"),  # typed in UTF-8, kept as its CP437 byte
        })

    def test_eight_colour_terminal_without_utf8(self):
        self.check_session("xterm", "C", {
            "help": "  ^/v Mins    ALT: L=Local C=Chat",
            "rule": "=",
            "field": ".",
            "typed": ("x", "x"),
        })

    def test_terminal_given_back_when_killed(self):
        door = Door(self, ["/L"], self.directory)
        modes_before = self.log_in(door)
        door.child.kill(signal.SIGTERM)
        door.wait_for("the end of the door", lambda: door.ended)
        door.child.wait()
        self.assertEqual(door.child.signalstatus, signal.SIGTERM)
        self.assert_terminal_given_back(door, modes_before)


class StartUp(unittest.TestCase):
    USAGE = [
        "",
        "USAGE: QRVL [Config_file.ext] [/switches]",
        "",
        "WHERE: Switches = /L  Force Local Mode",
        "                  /F  Force Use of Fossil Routines",
        "                  /NS No Snoop (Snoop defualts off)",
        "                  /NB No Bar   (Status Bar defualts off",
        "                  /H  Help!    (This screen)",
        "                  /?  Help!    (This screen)",
    ]

    def test_usage_switches_print_the_usage_lines_on_stdout(self):
        directory = seeded_directory(config=False)
        self.addCleanup(shutil.rmtree, directory, True)
        for switch in ("/?", "/H", "-h"):
            with self.subTest(switch=switch):
                result = subprocess.run([doorkit.QRVL, switch], cwd=directory, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=doorkit.WAIT)
                self.assertEqual(result.returncode, 0)
                lines = result.stdout.splitlines()
                self.assertTrue(lines[0].startswith("Quorvale Version 1.10"), result.stdout)
                self.assertEqual(lines[1:10], self.USAGE)
                # It ends before the missing configuration file is looked for.
                self.assertNotIn("configuration", result.stderr)

    def test_missing_config_is_reported_on_the_terminal(self):
        directory = seeded_directory(config=False)
        self.addCleanup(shutil.rmtree, directory, True)
        door = Door(self, ["/L"], directory)
        self.assertEqual(door.exit_status(), 0)
        text = door.text()
        self.assertIn(" \u25ac Error reading configuration file QRVL.CFG.\n"
                      "   Check for correct name.  Must be in the QRVL directory.", text)
        self.assertNotIn("What is your name", text)
        self.assertFalse(os.path.exists(directory / "LOCK.QRV"))
        self.assertTrue(line_mode(door.modes()))


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
