#!/usr/bin/python3
"""The built door started the way a BBS starts it for a remote caller: a
DOOR32.SYS with an inherited telnet socket, a DOOR.SYS whose COM port is a
pseudo-terminal given with /DEVICE:, and /STDIO with the caller on standard
input. In each the caller reaches the menu, nothing the caller sends acts as
a sysop hot key, and hanging up ends the door with exit code 0.

Usage: test_links.py <path to qrvl> <data directory> [unittest options]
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
import tty
import unittest

import pexpect
import pyte

QRVL = ""
DATA_DIR = ""
WAIT = 20  # seconds for one screen, generous for sanitizer builds

CONFIG = "Link Test BBS\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n3\r\nN\r\n"

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240

# Bytes a caller might send hoping for a sysop key: escape sequences, NUL
# followed by the scan codes of ALT-D (32), ALT-T (20), ALT-C (46), ALT-L (38).
HOT_KEY_ATTEMPT = b"\x1b[A\x00 \x00\x14\x00.\x00&"


def door_directory():
    path = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-e2e-link-"))
    for item in pathlib.Path(DATA_DIR).iterdir():
        if item.is_file() and item.name.upper() != "QRVL.CFG":
            shutil.copy(item, path / item.name)
    (path / "QRVL.CFG").write_bytes(CONFIG.encode())
    return path


def door_sys(port_line, speed=38400, minutes=30):
    lines = [port_line, str(speed), "8", "1", str(speed), "Y", "Y", "Y", "Y", "LINK CALLER",
             "Town", "555", "555", "pw", "30", "12", "03/01/94", "5400", str(minutes), "GR", "24"]
    lines += ["0"] * (52 - len(lines))
    return ("\r\n".join(lines) + "\r\n").encode()


def door32_sys(comm_type, handle, minutes=30):
    lines = [str(comm_type), str(handle), "38400", "Link Test BBS", "1", "Link Caller", "Linky", "100",
             str(minutes), "1", "1"]
    return ("\r\n".join(lines) + "\r\n").encode()


class CallerScreen:
    """What the caller sees: the door's bytes rendered by pyte, after any
    telnet commands are taken out."""

    def __init__(self, telnet=False):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.telnet = telnet
        self.raw = bytearray()     # everything received, telnet commands included
        self.text = ""             # everything received, as text
        self._iac = bytearray()

    def feed(self, data):
        self.raw += data
        plain = self._untelnet(data) if self.telnet else data
        decoded = plain.decode("cp437")
        self.text += decoded
        self.stream.feed(decoded)

    def _untelnet(self, data):
        out = bytearray()
        for byte in data:
            if self._iac:
                self._iac.append(byte)
                first = self._iac[1]
                if first == IAC:
                    out.append(IAC)
                    self._iac.clear()
                elif first in (WILL, WONT, DO, DONT):
                    if len(self._iac) == 3:
                        self._iac.clear()
                elif first == SB:
                    if self._iac[-2:] == bytes([IAC, SE]):
                        self._iac.clear()
                else:
                    self._iac.clear()
            elif byte == IAC:
                self._iac.append(byte)
            else:
                out.append(byte)
        return bytes(out)

    def row(self, number):
        return self.screen.display[number - 1]


class Call:
    """One caller on one line: reads what the door sends, types keys."""

    def __init__(self, read_fd, write, telnet=False):
        self.read_fd = read_fd
        self.write = write
        self.seen = CallerScreen(telnet)
        self.mark = 0

    def pump(self, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select([self.read_fd], [], [], max(0.0, deadline - time.time()))
            if not ready:
                return
            try:
                data = os.read(self.read_fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.seen.feed(data)

    def wait_for(self, text, seconds=WAIT):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = self.seen.text.find(text, self.mark)
            if found >= 0:
                self.mark = found + len(text)
                return
            self.pump(0.2)
        raise AssertionError(f"never saw {text!r}; the caller's screen:\n" +
                             "\n".join(self.seen.screen.display))

    def type(self, data):
        self.write(data)


def play_to_menu(test, call, enter=b"\r"):
    call.wait_for("Do you wish ANSI color? (Y/n): ")
    call.type(enter)
    call.wait_for("Press Any Key to Continue: ")
    call.type(b" ")
    call.wait_for(")uit [")
    call.pump(0.3)
    test.assertIn("(Q)uit [", call.seen.row(22))


def try_hot_keys(test, call):
    """Sends hot-key-like bytes at the menu prompt: they are typed text, and the
    prompt is simply asked again."""
    call.type(HOT_KEY_ATTEMPT + b"\r")
    call.pump(1.0)
    test.assertNotIn("Type EXIT to return", call.seen.text)
    test.assertNotIn("Entering chat", call.seen.text.lower())
    test.assertIn(")uit [", call.seen.row(22))


def finish(test, process, stderr_path, expect_carrier_lost):
    try:
        code = process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError("the door did not end after the caller hung up")
    log = pathlib.Path(stderr_path).read_text(errors="replace")
    test.assertEqual(code, 0, log)
    if expect_carrier_lost:
        test.assertIn("Carrier Lost...", log)
    return log


class Door32Telnet(unittest.TestCase):
    def test_socket_caller_reaches_the_menu_and_hangs_up(self):
        directory = door_directory()
        door_end, caller_end = socket.socketpair()
        (directory / "DOOR32.SYS").write_bytes(door32_sys(2, door_end.fileno()))
        stderr_path = directory / "stderr.log"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([QRVL, "DOOR32.SYS", "4"], cwd=directory, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr,
                                       pass_fds=(door_end.fileno(),))
        door_end.close()
        call = Call(caller_end.fileno(), caller_end.sendall, telnet=True)
        # A client's own negotiation must never reach the game as keys.
        call.type(bytes([IAC, DO, 1, IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 25, IAC, SE, IAC, DO, 3]))
        play_to_menu(self, call, enter=b"\r\x00")
        self.assertIn(bytes([IAC, WILL, 1]), call.seen.raw)  # the door echoes as a telnet server does
        try_hot_keys(self, call)
        # A 255 typed by the caller arrives doubled on the wire, and once on the screen.
        call.type(bytes([IAC, IAC]))
        call.pump(1.0)
        self.assertIn(bytes([IAC, IAC]), call.seen.raw[call.seen.raw.rfind(b")uit ["):])
        caller_end.close()
        finish(self, process, stderr_path, expect_carrier_lost=True)

    def test_quitting_from_the_menu_shows_the_exit_screen(self):
        directory = door_directory()
        door_end, caller_end = socket.socketpair()
        (directory / "DOOR32.SYS").write_bytes(door32_sys(2, door_end.fileno()))
        stderr_path = directory / "stderr.log"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([QRVL, "DOOR32.SYS"], cwd=directory, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr,
                                       pass_fds=(door_end.fileno(),))
        door_end.close()
        call = Call(caller_end.fileno(), caller_end.sendall, telnet=True)
        play_to_menu(self, call, enter=b"\r\n")
        call.type(b"q\r\n")
        call.wait_for("Now returning you to Link Test BBS...")
        call.type(b" ")
        finish(self, process, stderr_path, expect_carrier_lost=False)
        call.pump(0.5)
        caller_end.close()

    def test_named_descriptor_not_open_and_no_caller_fails_like_a_dead_port(self):
        directory = door_directory()
        (directory / "DOOR32.SYS").write_bytes(door32_sys(2, 77))
        result = subprocess.run([QRVL, "DOOR32.SYS"], cwd=directory, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=WAIT)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error initializing comport #1.", result.stderr.decode(errors="replace"))


class SerialDevice(unittest.TestCase):
    def test_door_sys_com1_on_a_pty_reaches_the_menu_and_hangs_up(self):
        directory = door_directory()
        master, slave = os.openpty()
        tty.setraw(master)
        slave_path = os.ttyname(slave)
        (directory / "DOOR.SYS").write_bytes(door_sys("COM1:", speed=38400))
        stderr_path = directory / "stderr.log"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([QRVL, "DOOR.SYS", f"/DEVICE:{slave_path}"], cwd=directory,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        call = Call(master, lambda data: os.write(master, data))
        play_to_menu(self, call)
        os.close(slave)
        try_hot_keys(self, call)
        os.close(master)
        log = finish(self, process, stderr_path, expect_carrier_lost=True)
        self.assertIn("Initializing fossil routines for COM1:", log)


class StandardIo(unittest.TestCase):
    def spawn(self, args, directory):
        child = pexpect.spawn(QRVL, args, cwd=str(directory), dimensions=(25, 80), timeout=WAIT,
                              env=dict(os.environ, TERM="xterm"))
        return child

    def pexpect_call(self, child):
        return Call(child.child_fd, child.send)

    def run_stdio_call(self, args, drop_name, drop_text):
        directory = door_directory()
        (directory / drop_name).write_bytes(drop_text)
        child = self.spawn(args, directory)
        call = self.pexpect_call(child)
        play_to_menu(self, call)
        try_hot_keys(self, call)
        # The door's own terminal carries the call: it is never taken over by a
        # full-screen sysop display.
        self.assertNotIn(b"\x1b[?1049h", bytes(call.seen.raw))
        child.close(force=False)  # the caller hangs up: the terminal goes away
        deadline = time.time() + WAIT
        while child.isalive() and time.time() < deadline:
            time.sleep(0.1)
        self.assertFalse(child.isalive())
        self.assertEqual(child.exitstatus, 0, f"signal {child.signalstatus}")

    def test_stdio_switch(self):
        self.run_stdio_call(["DOOR.SYS", "/STDIO"], "DOOR.SYS", door_sys("COM0:"))

    def test_door32_socket_handle_minus_one_with_the_caller_on_standard_input(self):
        self.run_stdio_call(["DOOR32.SYS"], "DOOR32.SYS", door32_sys(2, -1))


if __name__ == "__main__":
    QRVL, DATA_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
