"""The built door started the way a BBS starts it, and the caller or sysop on
the other end: shared by the end-to-end tests here, the benchmarks of bench/
and the scripts of scripts/ that play real calls (they import it by path).

- game_directory: a fresh game directory seeded from the data directory;
- door32_sys, door_sys: the drop files a BBS writes;
- TelnetReader: takes the telnet commands out of what the door sends;
- Caller: the caller's end of a line, its screen rendered by pyte;
- SocketCall: the door on a DOOR32.SYS telnet socket, with its Caller;
- PtyDoor: the door (or the watcher) on a pseudo-terminal of 80 x 25;
- game_record, game_file: the bytes of game slots and of a game file;
- pinned_clock: libfaketime settings that start the door's clock at a fixed
  time, so that a call shorter than a minute never meets a minute boundary;
- run_tests: the main of a test file, run as
  test_x.py <path to qrvl> <data directory> [unittest options].

Needs Debian's python3-pexpect and python3-pyte, and libfaketime for
pinned_clock.
"""

import copy
import datetime
import glob
import os
import pathlib
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import pexpect
import pyte

QRVL = ""       # the door under test, set by run_tests
DATA_DIR = ""   # the data directory its game directories are seeded from
WAIT = 20       # seconds for one screen, generous for a busy machine

ROWS, COLUMNS = 25, 80

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240

# The menu prompt's empty field of three, in colour: drawn last on the menu
# screen, and again when the prompt is asked again.
MENU_FIELD = b"\xb0\xb0\xb0\b\b\b"


# ---------------------------------------------------------------- set-up

def game_directory(config=None, prefix="qrvl-e2e-", data_dir=None):
    """A fresh game directory holding the files of the data directory; with
    config (text), its own QRVL.CFG in place of the data directory's."""
    path = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    for item in pathlib.Path(data_dir or DATA_DIR).iterdir():
        if item.is_file() and (config is None or item.name.upper() != "QRVL.CFG"):
            shutil.copy(item, path / item.name)
    if config is not None:
        (path / "QRVL.CFG").write_bytes(config.encode("cp437"))
    return path


def drop_file(lines):
    return ("\r\n".join(str(line) for line in lines) + "\r\n").encode("cp437")


def door32_sys(handle, name, alias=None, comm_type=2, bbs="Test BBS", minutes=60, node=1):
    """A DOOR32.SYS: comm type, handle, baud, BBS, user record, real name,
    alias (the real name when not given), security level, minutes left,
    emulation (ANSI) and node."""
    return drop_file([comm_type, handle, 38400, bbs, 1, name, name if alias is None else alias, 100, minutes,
                      1, node])


def door_sys(port_line, name, speed=38400, minutes=30):
    """A DOOR.SYS of 52 lines, with graphics and a 24-row screen."""
    lines = [port_line, speed, 8, 1, speed, "Y", "Y", "Y", "Y", name, "Town", "555", "555", "pw", 30, 12,
             "03/01/94", 5400, minutes, "GR", 24]
    return drop_file(lines + [0] * (52 - len(lines)))


RECORD = 176  # bytes of one game slot


def game_record(player1, player2, turn=1, move_number=1, style=1, last_played=None, status=0):
    """One game slot as the game file holds it: a game in play with empty
    boards, last played on the pinned clock's day unless told otherwise."""
    def text(value, capacity):
        data = value.encode("cp437")[:capacity]
        return bytes([len(data)]) + data + bytes(capacity - len(data))
    if last_played is None:
        last_played = CLOCK_START.strftime("%m/%d/%Y")
    record = (text(player1, 30) + text(player2, 30) + text(last_played, 10) + bytes([turn, move_number]) +
              bytes(27) + bytes([style, status, 0]) + text("", 70))
    assert len(record) == RECORD
    return record


def game_file(records):
    """A game file: record 0 of zeros, then the slots in order."""
    return bytes(RECORD) + b"".join(records)


def faketime_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        raise RuntimeError("libfaketime is missing (Debian package faketime; scripts/install-deps.sh installs it)")
    return found[0]


CLOCK_START = datetime.datetime(2024, 3, 7, 14, 20, 1)


def pinned_clock(env=None, clock_file=None):
    """The environment for a door whose clock (libfaketime) reads CLOCK_START
    when it starts, whenever that is, and runs on from there. With
    clock_file the setting is read from that file (see PinnedClockFile),
    so that a test can move the clock on while the door runs."""
    env = dict(os.environ if env is None else env)
    env["LD_PRELOAD"] = faketime_library()
    # A sanitizer build wants its runtime first; libfaketime comes before it here.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    if clock_file is None:
        env["FAKETIME"] = "@" + CLOCK_START.strftime("%Y-%m-%d %H:%M:%S")
    else:
        env.pop("FAKETIME", None)
        env["FAKETIME_TIMESTAMP_FILE"] = str(clock_file)
        env["FAKETIME_CACHE_DURATION"] = "1"  # the file is read again every second
    return env


class PinnedClockFile:
    """A pinned clock that a test can move on while the door runs: advance
    moves the door's clock on by that many seconds, and the door sees it
    within a second. Start the door right after taking env(): libfaketime
    starts the clock at the setting when it reads it, so a new setting is
    the door's time now plus the advance."""

    def __init__(self):
        handle, self.path = tempfile.mkstemp(prefix="qrvl-clock-")
        os.close(handle)
        self.started = time.monotonic()
        self.ahead = 0
        self._write(CLOCK_START)

    def env(self, env=None):
        self.started = time.monotonic()
        return pinned_clock(env, self.path)

    def advance(self, seconds):
        self.ahead += seconds
        self._write(CLOCK_START + datetime.timedelta(seconds=time.monotonic() - self.started + self.ahead))

    def _write(self, start):
        pathlib.Path(self.path).write_text("@" + start.strftime("%Y-%m-%d %H:%M:%S") + "\n")

    def close(self):
        os.unlink(self.path)


# ----------------------------------------------------------- the caller

class TelnetReader:
    """Takes telnet commands out of what a telnet server sends, also when a
    command is split between two reads; IAC IAC is the data byte 255."""

    def __init__(self):
        self._command = bytearray()

    def feed(self, data):
        out = bytearray()
        for byte in data:
            if self._command:
                self._command.append(byte)
                first = self._command[1]
                if first == IAC:
                    out.append(IAC)
                    self._command.clear()
                elif first in (WILL, WONT, DO, DONT):
                    if len(self._command) == 3:
                        self._command.clear()
                elif first == SB:
                    if self._command[-2:] == bytes([IAC, SE]):
                        self._command.clear()
                else:
                    self._command.clear()
            elif byte == IAC:
                self._command.append(byte)
            else:
                out.append(byte)
        return bytes(out)


class Caller:
    """The caller's end of a line: what the door sends, kept as it came
    (raw), without telnet commands (data) and as CP437 text (text, one
    character a byte), and the screen a terminal shows for it; keys typed."""

    def __init__(self, read_fd, write, telnet=False, render=True):
        self.read_fd = read_fd
        self.write = write
        self.telnet = TelnetReader() if telnet else None
        self.raw = bytearray()
        self.data = bytearray()
        self.text = ""
        self.closed = False
        self.mark = 0  # where the next wait_for looks from, in data and text alike
        self.screen = pyte.Screen(COLUMNS, ROWS) if render else None
        self.stream = pyte.Stream(self.screen) if render else None

    def feed(self, data):
        self.raw += data
        plain = self.telnet.feed(data) if self.telnet else data
        self.data += plain
        decoded = plain.decode("cp437")
        self.text += decoded
        if self.stream:
            self.stream.feed(decoded)

    def read_some(self, timeout):
        """Reads what arrives within the timeout; gives it (b"" when nothing
        came or the line has closed)."""
        if self.closed:
            return b""
        ready, _, _ = select.select([self.read_fd], [], [], max(0.0, timeout))
        if not ready:
            return b""
        try:
            data = os.read(self.read_fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
        self.feed(data)
        return data

    def pump(self, seconds):
        """Reads for the given time, or until the line closes."""
        deadline = time.monotonic() + seconds
        while not self.closed and time.monotonic() < deadline:
            self.read_some(deadline - time.monotonic())

    def settle(self, quiet=0.3):
        """Reads until nothing has come for the quiet time; the next wait_for
        looks from there. Gives the time the last bytes came."""
        last = time.perf_counter()
        while self.read_some(quiet):
            last = time.perf_counter()
        self.mark = len(self.data)
        return last

    def wait_until(self, what, ready, seconds=WAIT):
        """Reads until ready() holds; fails when the line closes or the time
        runs out first."""
        deadline = time.monotonic() + seconds
        while not ready():
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("no %s%s; %s" % (what, " (the line closed)" if self.closed else "",
                                                     self.dump()))
            self.read_some(min(0.2, deadline - time.monotonic()))

    def wait_for(self, text, seconds=WAIT):
        """Waits until the text (or bytes) arrives after the mark; the mark
        moves past it. Gives the time it came."""
        wanted = text.encode("cp437") if isinstance(text, str) else bytes(text)
        self.wait_until(repr(text), lambda: self.data.find(wanted, self.mark) >= 0, seconds)
        self.mark = self.data.find(wanted, self.mark) + len(wanted)
        return time.perf_counter()

    def type(self, data):
        self.write(data)

    def row(self, number):
        return self.screen.display[number - 1]

    def dump(self):
        if self.screen:
            return "the caller's screen:\n" + "\n".join(self.screen.display)
        return "the last bytes: %r" % bytes(self.data[-300:])

    def to_menu(self, enter=b"\r", field=MENU_FIELD):
        """Answers the colour question and the title's key prompt, up to the
        menu prompt and its field (as the caller's code page sends it), the
        last of the menu screen."""
        self.wait_for("Do you wish ANSI color? (Y/n): ")
        self.type(enter)
        self.wait_for("Press Any Key to Continue: ")
        self.type(b" ")
        self.wait_for(")uit [")
        self.wait_for("]: ")
        self.wait_for(field)


class SocketCall(Caller):
    """The door started for a caller on a telnet socket, as a BBS starts it:
    the DOOR32.SYS (at drop, in the game directory) names the door's end of a
    socket pair, the caller keeps the other end. The door's standard error
    goes to log (appended), or nowhere; its standard input is /dev/null unless
    stdin names another file object."""

    def __init__(self, directory, args=("DOOR32.SYS",), drop="DOOR32.SYS", log=None, env=None, render=True,
                 qrvl=None, stdin=subprocess.DEVNULL, **drop_fields):
        door_end, self.sock = socket.socketpair()
        drop_path = pathlib.Path(directory) / drop
        drop_path.parent.mkdir(exist_ok=True)
        drop_path.write_bytes(door32_sys(door_end.fileno(), **drop_fields))
        self.log = log
        with open(log or os.devnull, "ab") as stderr:
            self.process = subprocess.Popen([qrvl or QRVL, *args], cwd=directory, stdin=stdin,
                                            stdout=subprocess.DEVNULL, stderr=stderr, env=env,
                                            pass_fds=(door_end.fileno(),))
        door_end.close()
        super().__init__(self.sock.fileno(), self.sock.sendall, telnet=True, render=render)

    def hang_up(self):
        """Drops the line; gives the door's exit code once it has ended."""
        self.sock.close()
        self.closed = True
        return wait_for_exit(self.process)

    def log_text(self):
        return pathlib.Path(self.log).read_text(errors="replace") if self.log else ""


def wait_for_exit(process, seconds=WAIT):
    """The exit code of a door that is ending; one that does not is killed."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError("the door did not end")


# ----------------------------------------------------------- a terminal

class XtermScreen(pyte.Screen):
    """pyte's screen with the two xterm features that curses uses on these
    terminal types and pyte lacks: the alternate screen (private mode 1049)
    and REP, which repeats the last character drawn."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.main_screen = None
        self.last_char = None

    def draw(self, data):
        super().draw(data)
        if data:
            self.last_char = data[-1]

    def repeat_last(self, count=1, *args, **kwargs):
        if self.last_char:
            self.draw(self.last_char * max(count, 1))

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            self.main_screen = (copy.deepcopy(self.buffer), copy.copy(self.cursor))
            self.erase_in_display(2)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes and self.main_screen:
            buffer, self.cursor = self.main_screen
            self.buffer.clear()
            self.buffer.update(buffer)
            self.main_screen = None
            self.dirty.update(range(self.lines))
        super().reset_mode(*modes, **kwargs)


class XtermStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat_last")


def terminal_environment(term, lang, env=None):
    """The door's environment on a terminal of the given type and locale."""
    env = dict(os.environ if env is None else env)
    for name in ("LC_ALL", "LC_CTYPE", "LINES", "COLUMNS"):
        env.pop(name, None)
    env.update(TERM=term, LANG=lang)
    return env


class PtyDoor:
    """qrvl on a pseudo-terminal of 80 x 25, its output fed to a terminal
    emulator. env: the environment, terminal_environment's by default."""

    def __init__(self, args, directory, term="xterm-256color", lang="C.UTF-8", env=None, qrvl=None):
        self.screen = XtermScreen(COLUMNS, ROWS)
        self.stream = XtermStream(self.screen)
        self.bytes_seen = 0
        self.ended = False
        self.child = pexpect.spawn(qrvl or QRVL, list(args), cwd=str(directory),
                                   env=terminal_environment(term, lang, env), dimensions=(ROWS, COLUMNS))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while not self.ended:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            try:
                data = self.child.read_nonblocking(65536, timeout=min(left, 0.1))
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                self.ended = True
                return
            self.bytes_seen += len(data)
            self.stream.feed(data)

    def row(self, n):
        return self.screen.display[n - 1]

    def text_at(self, row, column, length):
        return self.row(row)[column - 1:column - 1 + length]

    def cell(self, row, column):
        return self.screen.buffer[row - 1][column - 1]

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def dump(self):
        return "\n".join("%2d|%s|" % (n + 1, line) for n, line in enumerate(self.screen.display))

    def wait_for(self, what, ready):
        deadline = time.monotonic() + WAIT
        while not ready():
            if time.monotonic() > deadline or self.ended:
                raise AssertionError("no %s; the screen shows:\n%s" % (what, self.dump()))
            self.pump(0.05)

    def wait_for_text(self, text):
        self.wait_for(repr(text), lambda: any(text in line for line in self.screen.display))

    def wait_for_text_at(self, row, column, text):
        self.wait_for("%r at row %d column %d" % (text, row, column),
                      lambda: self.text_at(row, column, len(text)) == text)

    def send(self, text):
        self.child.send(text)

    def exit_status(self):
        """The exit code once the program has ended; it must not end by a signal."""
        deadline = time.monotonic() + WAIT
        while not self.ended and time.monotonic() < deadline:
            self.pump(0.1)
        if not self.ended:
            raise AssertionError("the door did not end; the screen shows:\n" + self.dump())
        self.child.wait()
        if self.child.signalstatus is not None:
            raise AssertionError("the door ended by signal %d" % self.child.signalstatus)
        return self.child.exitstatus

    def modes(self):
        # On Linux the master side reports the modes of the terminal the
        # door sees, also after the door has ended.
        return termios.tcgetattr(self.child.child_fd)

    def close(self):
        self.child.close(force=True)


def cpu_seconds(pid):
    """User and system CPU time a process has used so far, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line, counted from 1.
    tick = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / tick, int(fields[12]) / tick


# ------------------------------------------------------------ the tests

# Bytes a caller might send hoping for a sysop key: escape sequences, NUL
# followed by the scan codes of ALT-D (32), ALT-T (20), ALT-C (46), ALT-L (38).
HOT_KEY_ATTEMPT = b"\x1b[A\x00 \x00\x14\x00.\x00&"


def type_and_take_back(call, count):
    """At a prompt's empty field: types a character and takes it back, count
    times, each key once the last was echoed, so that the door's screen
    changes at every key (one screen each for a watcher)."""
    for _ in range(count):
        call.type(b"x")
        call.wait_for(b"x")
        call.type(b"\b")
        call.wait_for(b"\b\xb0\b")


def try_hot_keys(test, call):
    """Sends hot-key-like bytes at the menu prompt: they are typed text, and
    the prompt is simply asked again."""
    call.mark = len(call.data)
    call.type(HOT_KEY_ATTEMPT + b"\r")
    call.wait_for(MENU_FIELD)
    test.assertNotIn("Type EXIT to return", call.text)
    test.assertNotIn("Entering chat", call.text.lower())
    test.assertIn(")uit [", call.row(22))


def check_exit(test, call, expect_carrier_lost):
    """The door of a socket call ends with exit code 0 once the caller has
    gone or been let go; gives its log."""
    code = wait_for_exit(call.process)
    log = call.log_text()
    test.assertEqual(code, 0, log)
    if expect_carrier_lost:
        test.assertIn("Carrier Lost...", log)
    return log


def run_tests(doc):
    """The main of a test file: sets QRVL and DATA_DIR from the command line
    and runs its tests."""
    global QRVL, DATA_DIR
    if len(sys.argv) < 3:
        sys.exit(doc)
    QRVL, DATA_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(module="__main__", argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
