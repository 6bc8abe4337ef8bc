#!/usr/bin/python3
"""scripts/serve-telnet, the telnet demo, with a stand-in door: every way a
client ends the line of its name (CR LF, CR NUL, CR alone, LF) ends the
name, and nothing of the line end reaches the door as a key.

Usage: test_serve_telnet.py <path to qrvl> <data directory> [unittest options]
"""

import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "serve-telnet"

# A stand-in door: it notes the caller's name from DOOR32.SYS, says READY on
# the connection (descriptor 3) and notes every byte it then reads up to "!".
FAKE_DOOR = """#!/usr/bin/python3
import json, os, select, sys
lines = open(sys.argv[1], newline="").read().split("\\r\\n")
os.write(3, b"READY\\r\\n")
got = b""
while not got.endswith(b"!"):
    ready, _, _ = select.select([3], [], [], 10)
    data = os.read(3, 100) if ready else b""
    if not data:
        break
    got += data
with open("calls.jsonl", "a") as f:
    f.write(json.dumps({"name": lines[6], "keys": got.decode("latin-1")}) + "\\n")
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_until(conn, text, seconds=doorkit.WAIT):
    got = b""
    deadline = time.monotonic() + seconds
    while text not in got:
        conn.settimeout(max(0.1, deadline - time.monotonic()))
        data = conn.recv(1000)
        if not data or time.monotonic() > deadline:
            raise AssertionError("no %r; got %r" % (text, got))
        got += data
    return got


class LineEnds(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-serve-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        self.game = self.work / "game"
        door = self.work / "fake-door"
        door.write_text(FAKE_DOOR)
        door.chmod(0o755)
        self.port = free_port()
        env = dict(os.environ, QRVL_BIN=str(door))
        self.server = subprocess.Popen([str(SCRIPT), str(self.port), str(self.game)], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(self.stop_server)
        deadline = time.monotonic() + doorkit.WAIT
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or self.server.poll() is not None:
                    raise AssertionError("serve-telnet did not listen")
                time.sleep(0.1)
        # The probe connection above left a caller with no name; let it go.
        self.wait_for_calls(0)

    def stop_server(self):
        self.server.terminate()
        self.server.wait(timeout=doorkit.WAIT)
        self.server.stderr.close()

    def calls(self):
        path = self.game / "calls.jsonl"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def wait_for_calls(self, count):
        deadline = time.monotonic() + doorkit.WAIT
        while len(self.calls()) < count:
            self.assertLess(time.monotonic(), deadline, "the door did not note its call")
            time.sleep(0.05)

    def test_every_line_end_ends_the_name(self):
        cases = [
            (b"Ann Lee\r\n", "Ann Lee"),
            (b"Bob Smith\r\x00", "Bob Smith"),
            (b"Cy Young\r", "Cy Young"),
            (b"Dee Ray\n", "Dee Ray"),
            # A character-mode client: telnet options first, a typing slip taken back.
            (b"\xff\xfb\x18\xff\xfd\x01\xff\xfa\x18\x00xterm\xff\xf0Eve Mosx\x7fs\r\x00", "Eve Moss"),
        ]
        for count, (sent, name) in enumerate(cases, 1):
            with self.subTest(name=name):
                with socket.create_connection(("127.0.0.1", self.port), timeout=doorkit.WAIT) as conn:
                    read_until(conn, b"Your name")
                    conn.sendall(sent)
                    read_until(conn, b"READY")
                    conn.sendall(b"!")
                    self.wait_for_calls(count)
                call = self.calls()[-1]
                self.assertEqual(call["name"], name)
                self.assertEqual(call["keys"], "!", "the door's first key is the caller's, not the line end")


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
