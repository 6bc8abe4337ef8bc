"""Shared by the benchmarks that drive the door as a remote caller: a game
directory, the door started on a DOOR32.SYS telnet socket, and a caller that
reads the door's bytes and types keys."""

import os
import pathlib
import select
import shutil
import socket
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
CONFIG = "Benchmark BBS\r\nSysop\r\nTOPTEN.TXT\r\nTOPTEN.ANS\r\n60\r\n3\r\nN\r\n"


def game_directory(prefix):
    path = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    for item in (ROOT / "data").iterdir():
        if item.is_file() and item.name.upper() != "QRVL.CFG":
            shutil.copy(item, path / item.name)
    (path / "QRVL.CFG").write_bytes(CONFIG.encode())
    return path


def door32_sys(handle):
    lines = ["2", str(handle), "38400", "Benchmark BBS", "1", "Bench Caller", "Bencher", "100", "60", "1", "1"]
    return ("\r\n".join(lines) + "\r\n").encode()


class SocketCall:
    """The door on one end of a socket pair, the caller on the other."""

    def __init__(self, qrvl, directory):
        self.directory = directory
        door_end, self.sock = socket.socketpair()
        (directory / "DOOR32.SYS").write_bytes(door32_sys(door_end.fileno()))
        self.process = subprocess.Popen([qrvl, "DOOR32.SYS"], cwd=directory, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        pass_fds=(door_end.fileno(),))
        door_end.close()
        self.fd = self.sock.fileno()
        self.received = bytearray()
        self.mark = 0

    def read_some(self, timeout):
        """Reads what is there within the timeout; returns the bytes (b"" on none)."""
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return b""
        data = os.read(self.fd, 65536)
        if not data:
            raise EOFError("the door hung up")
        self.received += data
        return data

    def wait_for(self, text, seconds=30.0):
        """Waits until the bytes appear after the last mark; returns the time they arrived."""
        deadline = time.perf_counter() + seconds
        while True:
            found = self.received.find(text, self.mark)
            if found >= 0:
                self.mark = found + len(text)
                return time.perf_counter()
            if time.perf_counter() > deadline:
                raise TimeoutError("never saw %r; last bytes: %r" % (text, bytes(self.received[-300:])))
            self.read_some(deadline - time.perf_counter())

    def settle(self, quiet=0.3):
        """Reads until nothing arrives for the quiet time; returns the time of the last byte."""
        last = time.perf_counter()
        while self.read_some(quiet):
            last = time.perf_counter()
        self.mark = len(self.received)
        return last

    def type(self, data):
        self.sock.sendall(data)

    def to_menu(self):
        self.wait_for(b"Do you wish ANSI color? (Y/n): ")
        self.type(b"\r\x00")
        self.wait_for(b"Press Any Key to Continue: ")
        self.type(b" ")
        self.wait_for(b")uit [")
        self.wait_for(b"]: ")
        self.settle()

    def hang_up(self):
        self.sock.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.directory, ignore_errors=True)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]
