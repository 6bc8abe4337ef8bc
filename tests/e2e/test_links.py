#!/usr/bin/python3
"""The built door started the way a BBS starts it for a remote caller: a
DOOR32.SYS with an inherited telnet socket, a DOOR.SYS whose COM port is a
pseudo-terminal given with /DEVICE:, and /STDIO with the caller on standard
input. In each the caller reaches the menu, nothing the caller sends acts as
a sysop hot key, and hanging up ends the door with exit code 0.

Usage: test_links.py <path to qrvl> <data directory> [unittest options]
"""

import os
import socket
import subprocess
import sys
import time
import tty
import unittest

import pexpect

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402
from doorkit import DO, IAC, SB, SE, WILL  # noqa: E402

CONFIG = "Link Test BBS\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n3\r\nN\r\n"
CALLER = dict(name="Link Caller", alias="Linky", bbs="Link Test BBS", minutes=30)


def door_directory():
    return doorkit.game_directory(CONFIG, prefix="qrvl-e2e-link-")


def socket_call(test, args):
    directory = door_directory()
    call = doorkit.SocketCall(directory, args, log=directory / "stderr.log", **CALLER)
    test.addCleanup(call.sock.close)
    return call


def play_to_menu(test, call, enter=b"\r"):
    call.to_menu(enter)
    test.assertIn("(Q)uit [", call.row(22))


class Door32Telnet(unittest.TestCase):
    def test_socket_caller_reaches_the_menu_and_hangs_up(self):
        call = socket_call(self, ["DOOR32.SYS", "4"])
        # A client's own negotiation must never reach the game as keys.
        call.type(bytes([IAC, DO, 1, IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 25, IAC, SE, IAC, DO, 3]))
        play_to_menu(self, call, enter=b"\r\x00")
        self.assertIn(bytes([IAC, WILL, 1]), call.raw)  # the door echoes as a telnet server does
        doorkit.try_hot_keys(self, call)
        # A 255 typed by the caller arrives doubled on the wire, and once on the screen.
        echo_from = len(call.raw)
        call.type(bytes([IAC, IAC]))
        call.wait_until("the 255 echoed", lambda: bytes([IAC, IAC]) in call.raw[echo_from:])
        call.hang_up()
        doorkit.check_exit(self, call, expect_carrier_lost=True)

    def test_quitting_from_the_menu_shows_the_exit_screen(self):
        call = socket_call(self, ["DOOR32.SYS"])
        play_to_menu(self, call, enter=b"\r\n")
        call.type(b"q\r\n")
        call.wait_for("Now returning you to Link Test BBS...")
        call.type(b" ")
        doorkit.check_exit(self, call, expect_carrier_lost=False)

    def test_utf8_switch_speaks_utf8_both_ways(self):
        directory = door_directory()
        call = doorkit.SocketCall(directory, ["DOOR32.SYS", "/UTF8"], log=directory / "stderr.log", render=False,
                                  **CALLER)
        self.addCleanup(call.sock.close)
        call.to_menu(enter=b"\r\x00", field="\u2591\u2591\u2591\b\b\b".encode("utf-8"))
        # A letter typed as two bytes is one key, echoed as its two bytes;
        # one backspace takes it back whole.
        call.type("\u00eb".encode("utf-8"))
        call.wait_for("\u00eb".encode("utf-8"))
        call.type(b"\b")
        call.wait_for("\b\u2591\b".encode("utf-8"))
        call.type(b"q\r")
        call.wait_for("Now returning you to Link Test BBS...")
        call.type(b" ")
        doorkit.check_exit(self, call, expect_carrier_lost=False)
        wire = bytes(call.data)
        text = wire.decode("utf-8")  # every byte 128-255 belongs to a UTF-8 character
        self.assertIn("\u2550", text)
        self.assertGreater(wire.count(b"\x1b[2J"), 0)
        self.assertEqual(wire.count(b"\x1b[2J"), wire.count(b"\x1b[2J\x1b[H"), "every clear homes the cursor")

    def test_regular_file_on_standard_input_leaves_the_call_to_the_socket(self):
        # Standard input carries a call only as a terminal, a pipe or a socket.
        directory = door_directory()
        (directory / "stdin.txt").write_bytes(b"q\r\n")
        with open(directory / "stdin.txt", "rb") as stdin:
            call = doorkit.SocketCall(directory, ["DOOR32.SYS"], log=directory / "stderr.log", stdin=stdin, **CALLER)
        self.addCleanup(call.sock.close)
        play_to_menu(self, call)
        call.hang_up()
        doorkit.check_exit(self, call, expect_carrier_lost=True)

    def test_named_descriptor_not_open_and_no_caller_fails_like_a_dead_port(self):
        directory = door_directory()
        (directory / "DOOR32.SYS").write_bytes(doorkit.door32_sys(77, **CALLER))
        result = subprocess.run([doorkit.QRVL, "DOOR32.SYS"], cwd=directory, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=doorkit.WAIT)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error initializing comport #1.", result.stderr.decode(errors="replace"))


class SerialDevice(unittest.TestCase):
    def test_door_sys_com1_on_a_pty_reaches_the_menu_and_hangs_up(self):
        directory = door_directory()
        master, slave = os.openpty()
        tty.setraw(master)
        slave_path = os.ttyname(slave)
        (directory / "DOOR.SYS").write_bytes(doorkit.door_sys("COM1:", "LINK CALLER"))
        stderr_path = directory / "stderr.log"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([doorkit.QRVL, "DOOR.SYS", f"/DEVICE:{slave_path}"], cwd=directory,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        call = doorkit.Caller(master, lambda data: os.write(master, data))
        play_to_menu(self, call)
        os.close(slave)
        doorkit.try_hot_keys(self, call)
        os.close(master)
        self.assertEqual(doorkit.wait_for_exit(process), 0)
        log = stderr_path.read_text(errors="replace")
        self.assertIn("Carrier Lost...", log)
        self.assertIn("Initializing fossil routines for COM1:", log)


class StandardIo(unittest.TestCase):
    def run_stdio_call(self, args, drop_name, drop_text):
        """The call on a terminal that is the door's standard input, output
        and error; gives the game directory and what the caller received."""
        directory = door_directory()
        (directory / drop_name).write_bytes(drop_text)
        child = pexpect.spawn(doorkit.QRVL, args, cwd=str(directory), dimensions=(25, 80),
                              timeout=doorkit.WAIT, env=dict(os.environ, TERM="xterm"))
        call = doorkit.Caller(child.child_fd, child.send)
        play_to_menu(self, call)
        doorkit.try_hot_keys(self, call)
        # The door's own terminal carries the call: it is never taken over by a
        # full-screen sysop display.
        self.assertNotIn(b"\x1b[?1049h", bytes(call.raw))
        child.close(force=False)  # the caller hangs up: the terminal goes away
        deadline = time.monotonic() + doorkit.WAIT
        while child.isalive() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(child.isalive())
        self.assertEqual(child.exitstatus, 0, f"signal {child.signalstatus}")
        return directory, bytes(call.raw)

    def assert_console_lines_in_log(self, directory, node, received):
        """The sysop's start-up lines are in the node's log, none on the caller's line."""
        log = (directory / f"QRVLNODE{node}.LOG").read_text(encoding="utf-8")
        for line in ("Quorvale Version 1.10 loaded.", "Reading door drop file DOOR.SYS.",
                     "Initializing fossil routines for COM1:"):
            self.assertIn(line, log)
            self.assertNotIn(line.encode(), received)
        self.assertTrue(log.endswith("\n"))

    def test_stdio_switch(self):
        directory, received = self.run_stdio_call(["DOOR.SYS", "/STDIO"], "DOOR.SYS",
                                                  doorkit.door_sys("COM0:", "LINK CALLER"))
        self.assert_console_lines_in_log(directory, 1, received)

    def test_stdio_switch_on_one_socket_for_all_three(self):
        directory = door_directory()
        (directory / "DOOR.SYS").write_bytes(doorkit.door_sys("COM1:", "LINK CALLER"))
        (directory / "QRVLNODE2.LOG").write_bytes(b"an earlier call\n")
        door_end, caller_end = socket.socketpair()
        self.addCleanup(caller_end.close)
        process = subprocess.Popen([doorkit.QRVL, "DOOR.SYS", "2", "/STDIO"], cwd=directory,
                                   stdin=door_end, stdout=door_end, stderr=door_end)
        door_end.close()
        call = doorkit.Caller(caller_end.fileno(), caller_end.sendall)
        play_to_menu(self, call)
        call.type(b"q\r")
        call.wait_for("Now returning you to Link Test BBS...")
        call.type(b" ")
        self.assertEqual(doorkit.wait_for_exit(process), 0)
        call.pump(0.2)
        self.assert_console_lines_in_log(directory, 2, bytes(call.raw))
        self.assertTrue((directory / "QRVLNODE2.LOG").read_text().startswith("an earlier call\n" + " \u25ac "),
                        "appended to what was there")

    def test_door32_socket_handle_minus_one_with_the_caller_on_standard_input(self):
        self.run_stdio_call(["DOOR32.SYS"], "DOOR32.SYS", doorkit.door32_sys(-1, **CALLER))


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
