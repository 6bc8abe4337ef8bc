"""Three league boards on this machine, each with its own game directory and
its own binkd on a loopback port, the mail of each pair of boards under a
session password of its own: what the league's end-to-end tests and
benchmarks run on.

    rig = LeagueRig(data_dir, qrvl=path)  # game directories, QRVLNET.CFG, binkd.conf;
                                          # with qrvl, binkd runs /TOSS after receiving
                                          # (toss_env: variables /TOSS runs with)
    rig.start()                    # the three binkd
    rig.boards["ALPHA"].game_dir   # ... .outbound, .inbound, .bad, .log, .toss_log
    rig.wait_for(lambda: ..., 60)  # polls a condition
    rig.stop()                     # ends the three binkd, leaves the folders

Needs Debian's binkd (installed by scripts/install-deps.sh).
"""

import os
import pathlib
import secrets
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
LEAGUE_NAME = "Rig League"
BOARDS = [("ALPHA", "1:1/100"), ("BETA", "1:1/200"), ("GAMMA", "1:1/300")]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Board:
    def __init__(self, root, tag, address):
        self.tag = tag
        self.address = address
        self.home = root / tag
        self.game_dir = self.home / "game"
        self.outbound = self.home / "spool" / "outbound"
        self.inbound = self.home / "spool" / "inbound"
        self.bad = self.home / "spool" / "bad"
        self.insecure = self.home / "spool" / "insecure"
        self.temp = self.home / "spool" / "temp"
        self.log = self.home / "binkd.log"
        self.config = self.home / "binkd.conf"
        self.toss_log = self.home / "toss.log"
        self.port = free_port()
        self.process = None
        for d in (self.game_dir, self.outbound, self.inbound, self.insecure, self.temp):
            d.mkdir(parents=True, exist_ok=True)

    def league_settings(self, secret, members):
        lines = ["[league]", f"name = {LEAGUE_NAME}", f"secret = {secret}",
                 "[this]", f"address = {self.address}", f"tag = {self.tag}",
                 f"outbound = {self.outbound}", f"inbound = {self.inbound}"]
        for other in members:
            lines += [f"[member {other.address}]", f"tag = {other.tag}"]
        return "\n".join(lines) + "\n"

    def toss_hook(self, qrvl, env):
        """The mailer's exec hook: /TOSS in the game directory, with the
        variables of env, its lines appended to toss.log."""
        script = self.home / "toss.sh"
        exports = "".join(f"export {name}={shlex.quote(value)}\n" for name, value in env.items())
        script.write_text(f"#!/bin/sh\ncd '{self.game_dir}' || exit 1\n{exports}"
                          f"exec '{qrvl}' /TOSS >> '{self.toss_log}' 2>&1\n")
        script.chmod(0o755)
        return script

    def binkd_settings(self, members, passwords, qrvl=None, toss_env=None):
        lines = [f"domain fidonet {self.outbound} 1",
                 f"address {self.address}@fidonet",
                 f'sysname "{self.tag} rig board"', 'sysop "rig"', 'location "loopback"',
                 "nodeinfo 115200,TCP,BINKP",
                 f"listen 127.0.0.1:{self.port}",
                 "rescan-delay 1", "call-delay 1", "timeout 30", "try 50", "hold 1",
                 "maxservers 4", "maxclients 4",
                 f"inbound {self.inbound}", f"inbound-nonsecure {self.insecure}",
                 f"temp-inbound {self.temp}",
                 f"log {self.log}", "loglevel 4", "conlog 0",
                 f"pid-file {self.home / 'binkd.pid'}"]
        if qrvl is not None:
            lines.append(f'exec "{self.toss_hook(qrvl, toss_env or {})}" *.qlg')
        for other in members:
            pair = passwords[frozenset((self.tag, other.tag))]
            lines.append(f"node {other.address}@fidonet 127.0.0.1:{other.port} {pair}")
        return "\n".join(lines) + "\n"


class LeagueRig:
    def __init__(self, data_dir, secret=None, qrvl=None, toss_env=None):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-league-"))
        self.secret = secret or "rig secret " + secrets.token_hex(8)
        self.boards = {tag: Board(self.root, tag, address) for tag, address in BOARDS}
        passwords = {frozenset((a, b)): "pw" + secrets.token_hex(4)
                     for a in self.boards for b in self.boards if a < b}
        for board in self.boards.values():
            others = [b for b in self.boards.values() if b is not board]
            for item in pathlib.Path(data_dir).iterdir():
                if item.is_file():
                    shutil.copy(item, board.game_dir / item.name)
            (board.game_dir / "QRVLNET.CFG").write_text(board.league_settings(self.secret, others))
            board.config.write_text(board.binkd_settings(others, passwords, qrvl, toss_env))

    def start(self):
        for board in self.boards.values():
            board.process = subprocess.Popen([BINKD, str(board.config)], cwd=board.home,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.STDOUT, start_new_session=True)
        # Each is up once it listens on its port.
        for board in self.boards.values():
            self.wait_for(lambda: self.listening(board.port), 20, f"binkd of {board.tag} to listen")

    def stop(self):
        for board in self.boards.values():
            if board.process is not None and board.process.poll() is None:
                os.killpg(board.process.pid, signal.SIGTERM)
        for board in self.boards.values():
            if board.process is not None:
                try:
                    board.process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(board.process.pid, signal.SIGKILL)
                    board.process.wait()

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def listening(port):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            return s.connect_ex(("127.0.0.1", port)) == 0

    @staticmethod
    def wait_for(condition, seconds, what="a condition"):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        raise AssertionError(f"waited {seconds} s for {what}")

    def logs(self):
        return "\n".join(f"--- {b.tag} binkd.log\n" + (b.log.read_text() if b.log.exists() else "(none)")
                         for b in self.boards.values())
