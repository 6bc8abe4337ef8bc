#!/usr/bin/python3
"""What `cmake --install` gives a sysop besides the door, tried as installed
from the build of the door under test: the wrapper a BBS runs (qrvl-door),
against the real door next to it and against a stand-in that reports what it
was given, and the manual page, which must render without a warning and name
every switch of the usage screen.

Usage: test_packaging.py <path to qrvl> <data directory> [unittest options]
"""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

PREFIX = None  # the installation under test, made once for the module

# A stand-in door: it notes its working directory and arguments in the game
# directory, writes one line to standard output and one console line to
# standard error, and exits with the status it is told.
FAKE_DOOR = """#!/usr/bin/python3
import json, os, sys
with open("fake-door.json", "w") as f:
    json.dump({"cwd": os.getcwd(), "argv": sys.argv[1:]}, f)
print("caller's screen")
print("console line", file=sys.stderr)
sys.exit(int(os.environ.get("FAKE_STATUS", "0")))
"""

DATED_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d qrvl-door: ")


def setUpModule():
    global PREFIX
    PREFIX = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-inst-"))
    build_dir = os.path.dirname(doorkit.QRVL)
    subprocess.run(["cmake", "--install", build_dir, "--prefix", str(PREFIX)], check=True,
                   stdout=subprocess.DEVNULL)


def tearDownModule():
    shutil.rmtree(PREFIX, ignore_errors=True)


def run_wrapper(wrapper, args, **settings):
    """Runs the wrapper with the QRVL_ settings given (and no others)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("QRVL_")}
    env.update(settings)
    return subprocess.run([str(wrapper)] + args, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=doorkit.WAIT)


class Wrapper(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-wrapper-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.game = self.work / "game dir"
        self.game.mkdir()
        # The installed wrapper beside a stand-in door of the same name.
        self.bin = self.work / "bin"
        self.bin.mkdir()
        self.wrapper = self.bin / "qrvl-door"
        shutil.copy(PREFIX / "bin" / "qrvl-door", self.wrapper)
        fake = self.bin / "qrvl"
        fake.write_text(FAKE_DOOR)
        fake.chmod(0o755)

    def door_record(self):
        return json.loads((self.game / "fake-door.json").read_text())

    def test_installed_next_to_the_door_and_runs_it(self):
        wrapper = PREFIX / "bin" / "qrvl-door"
        self.assertTrue(os.access(wrapper, os.X_OK), "the wrapper is installed executable")
        result = run_wrapper(wrapper, ["--version"], QRVL_GAME_DIR=str(self.game))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("Quorvale Version"), result.stdout)
        self.assertRegex((self.game / "qrvl-door.log").read_text(), DATED_LINE)

    def test_arguments_directory_output_log_and_status(self):
        args = ["/bbs/node 1/DOOR32.SYS", "12", "", "it's \"quoted\" $HOME *", "a\tb"]
        first = run_wrapper(self.wrapper, args, QRVL_GAME_DIR=str(self.game))
        self.assertEqual(first.returncode, 0, first.stderr)
        record = self.door_record()
        self.assertEqual(record["argv"], args, "the arguments reach the door unchanged")
        self.assertEqual(os.path.realpath(record["cwd"]), os.path.realpath(self.game))
        self.assertEqual(first.stdout, "caller's screen\n")
        self.assertEqual(first.stderr, "", "console lines go to the log, not to the BBS")

        second = run_wrapper(self.wrapper, ["/NS"], QRVL_GAME_DIR=str(self.game), FAKE_STATUS="3")
        self.assertEqual(second.returncode, 3, "the door's exit status is the wrapper's")

        log = (self.game / "qrvl-door.log").read_text().splitlines()
        self.assertEqual(len(log), 4, log)  # appended: the first call's lines stay
        self.assertRegex(log[0], DATED_LINE)
        self.assertTrue(log[0].endswith("qrvl-door: " + " ".join(args)), log[0])
        self.assertEqual(log[1], "console line")
        self.assertRegex(log[2], DATED_LINE)
        self.assertTrue(log[2].endswith("qrvl-door: /NS"), log[2])
        self.assertEqual(log[3], "console line")

    def test_settings(self):
        elsewhere = self.work / "logs"
        elsewhere.mkdir()
        other_door = self.work / "other-door"
        shutil.copy(self.bin / "qrvl", other_door)
        cases = [
            # settings, where the log is expected
            (dict(QRVL_LOG="node1.log"), self.game / "node1.log"),
            (dict(QRVL_LOG=str(elsewhere / "door.log")), elsewhere / "door.log"),
            (dict(QRVL_BIN=str(other_door)), self.game / "qrvl-door.log"),
        ]
        for settings, log in cases:
            with self.subTest(settings=settings):
                result = run_wrapper(self.wrapper, ["x"], QRVL_GAME_DIR=str(self.game), **settings)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("console line", log.read_text())

    def test_game_directory_that_cannot_be_entered(self):
        result = run_wrapper(self.wrapper, ["x"], QRVL_GAME_DIR=str(self.work / "missing"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("cannot change to the game directory", result.stderr)
        self.assertFalse((self.work / "missing").exists())
        self.assertEqual(result.stdout, "", "the door did not run")

    def test_log_that_cannot_be_written_keeps_the_door_running(self):
        result = run_wrapper(self.wrapper, ["x"], QRVL_GAME_DIR=str(self.game),
                             QRVL_LOG=str(self.work / "no such dir" / "door.log"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.door_record()["argv"], ["x"])
        self.assertIn("cannot write to the log", result.stderr)
        self.assertIn("console line", result.stderr)


class WrapperLocalRun(unittest.TestCase):
    """qrvl-door /L at a terminal: the door's questions are on the terminal
    (its standard error stays there), and the log has only the dated line."""

    def test_local_run_keeps_the_terminal(self):
        game = doorkit.game_directory()
        self.addCleanup(shutil.rmtree, game, True)
        for switch in ("/L", "-l"):
            with self.subTest(switch=switch):
                door = doorkit.PtyDoor([switch], game, qrvl=str(PREFIX / "bin" / "qrvl-door"),
                                       env=dict(os.environ, QRVL_GAME_DIR=str(game)))
                self.addCleanup(door.close)
                door.wait_for_text("What is your name: ")
                door.send("Ada Tester\r")
                door.wait_for_text("Do you wish ANSI graphics? (Y/n) ")
                door.close()
        log = (game / "qrvl-door.log").read_text().splitlines()
        self.assertEqual(len(log), 2, log)
        self.assertTrue(all(DATED_LINE.match(line) for line in log), log)


class ManualPage(unittest.TestCase):
    def render(self):
        """The installed page as plain text (no hyphenation, no emphasis),
        and what groff said on standard error."""
        page = PREFIX / "share" / "man" / "man6" / "qrvl.6"
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-rHY=0", "-P-cbou", str(page)],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.replace("\u2212", "-").replace("\u2010", "-"), result.stderr

    def test_renders_without_a_warning(self):
        text, warnings = self.render()
        self.assertEqual(warnings, "")
        self.assertIn("MAINTENANCE COMMANDS", text)

    def test_names_every_switch_of_the_usage_screen(self):
        usage = subprocess.run([doorkit.QRVL, "--help"], capture_output=True, text=True,
                               timeout=doorkit.WAIT, stdin=subprocess.DEVNULL).stdout
        switches = set(re.findall(r"(?<![\w/])(/[A-Z?][A-Z0-9]*:?(?:[A-Z]+)?|--[a-z]+)", usage))
        self.assertIn("/STDIO", switches)  # the pattern finds the switches at all
        text, _ = self.render()
        missing = sorted(s for s in switches if s not in text)
        self.assertEqual(missing, [], "switches of the usage screen missing from qrvl.6")


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
