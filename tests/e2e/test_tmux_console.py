#!/usr/bin/python3
"""The built door in local mode inside a tmux pane of 80 x 25, the sysop's
keys sent the way tmux sends a real keyboard's (ALT as an escape prefix, the
arrows and ALT-F1 as the terminal's own sequences), and the pane's screen read
back with capture-pane: the status bar, its help row, the minutes, the bar and
snoop switches, and the shell that ALT-D opens and EXIT leaves.

Usage: test_tmux_console.py <path to qrvl> <data directory> [unittest options]
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402
import test_local_pty as local  # noqa: E402  (seeds the game directory)

ROWS, COLUMNS = doorkit.ROWS, doorkit.COLUMNS
WAIT = doorkit.WAIT

CALLER = local.CALLER
MENU_PROMPT = "(Q)uit [Q]: "
HELP = "ALT: L=Local C=Chat D=DOS Shell S=Snoop B=Status Bar T=Twit User"
PROMPT = "shell$ "
CSI = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]")


def door_command(status_file, **variables):
    """The door started in the pane with a shell set up for the test: the
    sysop's shell is /bin/sh (an empty COMSPEC counts as unset) with a prompt
    the test can find, and no start-up file of its own; the door's clock is
    pinned, so that no minute ends while a test looks at the minutes or the
    screen. A small sh around the door writes its exit status to a file: a
    dead pane's status in tmux is only as good as tmux's reaping, which can
    miss a child that has ended."""
    settings = dict(COMSPEC="", SHELL="/bin/sh", PS1=PROMPT, LANG="C.UTF-8",
                    QRVL_E2E_MARK="door-env")
    settings.update(doorkit.pinned_clock(env={}))
    settings.update(variables)
    words = ["exec", "env", "-u", "ENV", "-u", "LC_ALL", "-u", "LC_CTYPE"]
    words += ["%s=%s" % item for item in settings.items()]
    words += ["/bin/sh", "-c", '"$0" /L; echo "$?" > "$1"', doorkit.QRVL, str(status_file)]
    return " ".join(shlex.quote(w) for w in words)


class Pane:
    """One tmux server of its own with one pane running the door; every byte
    the door writes is also logged, for what shows only for a moment."""

    def __init__(self, test, directory, **variables):
        self.test = test
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-tmux-"))
        self.log = self.work / "pane.log"
        self.status_file = self.work / "status"
        command = door_command(self.status_file, **variables)
        self.env = dict(os.environ, LANG="C.UTF-8")
        for name in ("TMUX", "TMUX_PANE", "LC_ALL", "LC_CTYPE"):
            self.env.pop(name, None)
        self.tmux("new-session", "-d", "-s", "door", "-x", str(COLUMNS), "-y", str(ROWS),
                  "-c", str(directory), command,
                  ";", "set-option", "-g", "remain-on-exit", "on",
                  ";", "pipe-pane", "-o", "-t", "door", "cat >> " + shlex.quote(str(self.log)))

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", str(self.work / "socket")]
                                + list(args), env=self.env, capture_output=True, text=True,
                                timeout=WAIT)
        self.test.assertEqual(result.returncode, 0, "tmux %s: %s" % (args[0], result.stderr))
        return result.stdout

    def close(self):
        subprocess.run(["tmux", "-f", "/dev/null", "-S", str(self.work / "socket"), "kill-server"],
                       env=self.env, capture_output=True, timeout=WAIT)
        shutil.rmtree(self.work, ignore_errors=True)

    def screen(self, alternate=False):
        """The pane's rows, trailing blanks cut; with alternate, the screen
        that the door's own screen hides (the terminal's normal screen)."""
        args = ["capture-pane", "-p", "-t", "door"] + (["-a"] if alternate else [])
        rows = self.tmux(*args).split("\n")[:ROWS]
        return [r.rstrip() for r in rows] + [""] * (ROWS - len(rows))

    def row(self, n):
        return self.screen()[n - 1]

    def info(self, format_text):
        return self.tmux("display-message", "-p", "-t", "door", format_text).strip()

    def logged_text(self):
        """What the door has written so far, without the CSI sequences."""
        return CSI.sub("", self.log.read_bytes().decode("utf-8", "replace")) if self.log.exists() else ""

    def dump(self):
        return "\n".join("%2d|%s|" % (n + 1, line) for n, line in enumerate(self.screen()))

    def wait_for(self, what, ready):
        deadline = time.monotonic() + WAIT
        while not ready():
            if time.monotonic() > deadline:
                self.test.fail("no %s; the pane shows:\n%s" % (what, self.dump()))
            time.sleep(0.05)

    def wait_for_text(self, text):
        shown = text.rstrip()  # the capture cuts trailing blanks
        self.wait_for(repr(text), lambda: any(shown in line for line in self.screen()))

    def keys(self, *names):
        self.tmux("send-keys", "-t", "door", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "door", "-l", text)

    def exit_status(self):
        written = lambda: self.status_file.exists() and self.status_file.read_text().endswith("\n")
        self.wait_for("end of the door", written)
        return int(self.status_file.read_text())


class TmuxConsole(unittest.TestCase):

    def setUp(self):
        self.directory = local.seeded_directory()
        self.addCleanup(shutil.rmtree, self.directory, True)

    def start(self, **variables):
        pane = Pane(self, self.directory, **variables)
        self.addCleanup(pane.close)
        return pane

    def to_menu(self, pane):
        pane.wait_for_text("What is your name: ")
        pane.type(CALLER)
        pane.keys("Enter")
        pane.wait_for_text("Do you wish ANSI graphics? (Y/n) ")
        pane.keys("Y", "Enter")
        pane.wait_for_text("Do you wish ANSI color? (Y/n): ")
        pane.keys("Enter")
        pane.wait_for_text("Press Any Key to Continue: ")
        pane.keys("Space")
        pane.wait_for_text(MENU_PROMPT)

    def quit(self, pane):
        pane.keys("Q", "Enter")
        pane.wait_for_text("Press Any Key to Continue: ")
        pane.keys("Space")
        self.assertEqual(pane.exit_status(), 0)

    def assert_bar(self, pane):
        screen = pane.screen()
        self.assertTrue(screen[23].startswith(" Name: " + CALLER + " "), screen[23])
        self.assertIn("Time Left: ", screen[23])
        self.assertTrue(screen[24].startswith("  Bps: "), screen[24])
        self.assertTrue(screen[24].endswith("ALT-F1 for HELP"), screen[24])

    def time_left(self, pane):
        return int(pane.row(24).split("Time Left:")[1])

    def test_bar_help_row_and_minutes(self):
        pane = self.start()
        self.to_menu(pane)
        self.assert_bar(pane)

        pane.keys("M-F1")
        pane.wait_for("the help row", lambda: HELP in pane.row(25))
        self.assertEqual(pane.row(25), "  \u2191/\u2193 Mins    " + HELP)

        minutes = self.time_left(pane)
        pane.keys("Up")
        pane.wait_for("one more minute", lambda: self.time_left(pane) == minutes + 1)
        pane.keys("Down", "Down")
        pane.wait_for("two minutes less", lambda: self.time_left(pane) == minutes - 1)
        self.quit(pane)

    def test_status_bar_switched_off_and_on(self):
        pane = self.start()
        self.to_menu(pane)
        text_area = pane.screen()[:23]

        pane.keys("M-b")
        pane.wait_for("the bar rows blanked", lambda: pane.screen()[23:] == ["", ""])
        self.assertEqual(pane.screen()[:23], text_area)

        pane.keys("M-b")
        pane.wait_for("the bar back", lambda: pane.row(25).endswith("ALT-F1 for HELP"))
        self.assert_bar(pane)
        self.assertEqual(pane.screen()[:23], text_area)
        self.quit(pane)

    def test_snoop_switched_off_and_on(self):
        pane = self.start()
        self.to_menu(pane)
        blank_text_area = [""] * 23

        pane.keys("M-s")
        pane.wait_for("the local screen cleared", lambda: pane.screen()[:23] == blank_text_area)
        self.assert_bar(pane)
        self.assertEqual(pane.info("#{cursor_flag}"), "0", "cursor hidden while snoop is off")
        pane.type("x")  # read, but not shown locally
        pane.keys("M-s")
        pane.wait_for("the cursor shown again", lambda: pane.info("#{cursor_flag}") == "1")
        # The x was taken before the switch, and never shown; nor is the
        # screen restored.
        self.assertEqual(pane.screen()[:23], blank_text_area)
        pane.type("y")
        pane.wait_for("new output shown", lambda: any("y" in r for r in pane.screen()[:23]))
        pane.keys("BSpace", "BSpace")
        self.quit(pane)

    def run_shell(self, pane, command, before):
        """ALT-D, one command in the shell, and back: gives the normal
        screen as the shell left it."""
        pane.keys("M-d")
        # The terminal's normal screen, the door's lines last, then the prompt.
        pane.wait_for("the shell's prompt under the door's lines",
                      lambda: [r for r in pane.screen() if r][-3:] == [
                          "Allocated 0 bytes in memory", "Type EXIT to return from DOS shell.",
                          PROMPT.rstrip()])
        pane.type(command)
        pane.keys("Enter")
        pane.wait_for("the menu restored", lambda: pane.screen()[:23] == before[:23])
        self.assertTrue(pane.row(24).startswith(" Name: " + CALLER + " "), pane.row(24))
        return pane.screen(alternate=True)

    def test_shell_opened_with_alt_d_and_left_with_exit(self):
        pane = self.start()
        self.to_menu(pane)
        before = pane.screen()

        normal = self.run_shell(pane, 'echo "mark:$QRVL_E2E_MARK"; exit', before)
        self.assertIn("mark:door-env", normal, "the shell has the door's environment")
        pane.wait_for("the exit status shown", lambda: "Exec status: 0" in pane.logged_text())

        # A second shell in the same call works as well, and its status shows.
        self.run_shell(pane, "exit 3", before)
        pane.wait_for("the second exit status", lambda: "Exec status: 3" in pane.logged_text())

        # The door has its terminal back: keys are read, the bar follows them.
        minutes = self.time_left(pane)
        pane.keys("Up")
        pane.wait_for("one more minute", lambda: self.time_left(pane) == minutes + 1)
        self.quit(pane)

    def test_shell_that_cannot_start(self):
        pane = self.start(COMSPEC="/nonexistent/shell")
        self.to_menu(pane)
        before = pane.screen()

        pane.keys("M-d")
        pane.wait_for("the failed start", lambda: "Exec status: 127" in pane.logged_text())
        pane.wait_for("the menu restored", lambda: pane.screen()[:23] == before[:23])
        self.assertTrue(any("cannot run /nonexistent/shell" in r
                            for r in pane.screen(alternate=True)),
                        "the reason is left on the terminal")
        self.quit(pane)


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
