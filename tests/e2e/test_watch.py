#!/usr/bin/python3
"""The sysop watching a remote call: a caller on a DOOR32.SYS socket, and
`qrvl /WATCH:<node>` on a pseudo-terminal of its own, its screen rendered by
an independent terminal emulator. The watcher shows the node's screen with the
status bar, and its keys are the sysop's hot keys; the caller's are not. One
watcher at a time, of the door's own user only, and the call goes on when the
watcher leaves.

Usage: test_watch.py <path to qrvl> <data directory> [unittest options]
"""

import os
import pathlib
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402
import test_links as links  # noqa: E402  (the game directory and the caller)

NODE = 4
SOCKET_NAME = f"QRVLNODE{NODE}.SOCK"
WAIT = doorkit.WAIT
NOBODY = 65534


class WatchedNode:
    """A door serving one caller on node 4, the caller at the menu. Its clock
    is pinned, so that no minute ends while a test looks at the minutes."""

    def __init__(self, test, before_start=None, env=None):
        self.test = test
        self.directory = links.door_directory()
        test.addCleanup(shutil.rmtree, self.directory, True)
        if before_start:
            before_start(self.directory)
        self.call = doorkit.SocketCall(self.directory, ["DOOR32.SYS", str(NODE)],
                                       log=self.directory / "stderr.log",
                                       env=env or doorkit.pinned_clock(), **links.CALLER)
        self.process = self.call.process
        test.addCleanup(self.kill)
        test.addCleanup(self.call.sock.close)
        links.play_to_menu(test, self.call)
        self.socket_path = self.directory / SOCKET_NAME

    def watcher(self):
        watcher = doorkit.PtyDoor([f"/WATCH:{NODE}"], self.directory, term="xterm")
        self.test.addCleanup(watcher.close)
        watcher.wait_for("the node's status bar", lambda: watcher.row(24).startswith(" Name: Linky "))
        return watcher

    def watch_without_terminal(self, node=NODE, user=None, qrvl=None):
        """qrvl /WATCH with no terminal: it is refused (or fails) before it
        would need one."""
        return subprocess.run([qrvl or doorkit.QRVL, f"/WATCH:{node}"], cwd=self.directory,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT, user=user)

    def caller_quits(self):
        self.call.type(b"q\r\n")
        self.finish()

    def finish(self, thrown_out=False):
        self.call.wait_for("Now returning you to Link Test BBS...")
        if not thrown_out:
            self.call.type(b" ")  # the exit screen's pause; a caller thrown out gets none
        doorkit.check_exit(self.test, self.call, expect_carrier_lost=False)
        self.call.sock.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def wait_for_screen_text(call, text):
    """Waits until the caller's screen shows the text (typed chat arrives a
    character at a time, each behind its colour)."""
    call.wait_until(repr(text), lambda: any(text in row for row in call.screen.display))


def time_left(watcher):
    return int(watcher.row(24)[63:].split(":")[1])


def peer_gone(sock):
    """Whether the door has closed its end of the socket (read or not)."""
    poller = select.poll()
    poller.register(sock, select.POLLRDHUP)
    return bool(poller.poll(0))


def wait_until(what, ready):
    deadline = time.monotonic() + WAIT
    while not ready():
        if time.monotonic() > deadline:
            raise AssertionError("no " + what)
        time.sleep(0.05)


def binary_for_others(test):
    """A copy of qrvl that another user can run, wherever the build is (a
    clone in a home of mode 0700 is not)."""
    place = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-bin-"))
    test.addCleanup(shutil.rmtree, place, True)
    place.chmod(0o755)
    shutil.copy(doorkit.QRVL, place / "qrvl")
    (place / "qrvl").chmod(0o755)
    return place / "qrvl"


def stale_socket(directory, node=NODE):
    """A socket file that nothing answers on, as a killed door leaves it."""
    stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    stale.bind(str(directory / f"QRVLNODE{node}.SOCK"))
    stale.close()
    (directory / f"QRVLNODE{node}.SOCK").chmod(0o600)


def attach_as(path, uid):
    """In a child that has become another user: connects to the socket and
    reads the door's first frame. Gives 'denied' when the connection itself
    was refused, or the frame's type and text."""
    reader, writer = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(reader)
        try:
            os.setgid(uid)
            os.setuid(uid)
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(WAIT)
                try:
                    s.connect(str(path))
                except PermissionError:
                    os.write(writer, b"denied")
                    os._exit(0)
                data = b""
                while len(data) < 3 or len(data) < 3 + int.from_bytes(data[1:3], "big"):
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                os.write(writer, data[:1] + b" " + data[3:])
        finally:
            os._exit(0)
    os.close(writer)
    with os.fdopen(reader, "rb") as pipe:
        answer = pipe.read().decode(errors="replace")
    os.waitpid(child, 0)
    return answer


class Watch(unittest.TestCase):
    def test_sysop_watches_and_runs_the_call(self):
        # A socket left over by a door that was killed does not stop the next.
        node = WatchedNode(self, before_start=stale_socket)
        mode = os.lstat(node.socket_path).st_mode
        self.assertTrue(stat.S_ISSOCK(mode))
        self.assertEqual(stat.S_IMODE(mode), 0o600)

        watcher = node.watcher()
        watcher.wait_for_text_at(21, 1, node.call.row(21).rstrip())
        self.assertIn("Time Left: ", watcher.row(24))
        self.assertEqual(watcher.text_at(25, 63, 15), "ALT-F1 for HELP")

        # The caller's hot-key-like bytes are typed text, and the minutes
        # stay: the x typed after them reaches the watcher's screen after
        # anything they did.
        minutes = time_left(watcher)
        doorkit.try_hot_keys(self, node.call)
        node.call.type(b"x")
        watcher.wait_for_text_at(22, 65, "x")
        self.assertEqual(time_left(watcher), minutes)
        self.assertNotIn("SYSOP has entered chat", node.call.text)
        node.call.type(b"\b")
        node.call.wait_for(b"\b\xb0\b")

        # The sysop's arrows change the minutes.
        watcher.send("\x1b[A")
        watcher.wait_for("one more minute", lambda: time_left(watcher) == minutes + 1)
        watcher.send("\x1b[B\x1b[B")
        watcher.wait_for("two minutes less", lambda: time_left(watcher) == minutes - 1)

        # A second watcher is refused with a line that says why; the first
        # goes on.
        second = node.watch_without_terminal()
        self.assertEqual(second.returncode, 1)
        self.assertEqual(len(second.stderr.splitlines()), 1, second.stderr)
        self.assertIn("already being watched", second.stderr)
        watcher.send("\x1b[A")
        watcher.wait_for("the minute back", lambda: time_left(watcher) == minutes)

        # The sysop's chat reaches the caller, and the caller's screen comes
        # back after it, as the sysop's screen had it.
        menu_row = watcher.row(22)
        watcher.send("\x1bc")
        node.call.wait_for("SYSOP has entered chat mode")
        watcher.send("Hello there")
        wait_for_screen_text(node.call, "Hello there")
        node.call.type(b"Hi sysop")
        watcher.wait_for_text("Hi sysop")
        watcher.send("\x1bc")
        node.call.wait_for("SYSOP exiting from chat mode")
        node.call.wait_until("the caller's screen as it was", lambda: node.call.row(22) == menu_row and
                             "chat mode" not in "\n".join(node.call.screen.display[:23]))  # the text area
        watcher.wait_for("the menu again", lambda: watcher.row(22) == menu_row)

        # ALT-T throws the caller out: the exit screen, exit code 0, and the
        # watcher ends with the door.
        watcher.send("\x1bt")
        node.finish(thrown_out=True)
        self.assertEqual(watcher.exit_status(), 0)
        self.assertFalse(os.path.lexists(node.socket_path))

    def test_the_sysops_shell_runs_on_the_watchers_terminal(self):
        node = WatchedNode(self)
        watcher = node.watcher()
        watcher.wait_for_text(")uit [")
        menu_row = watcher.row(22)
        watcher.send("\x1bd")
        watcher.wait_for_text("Type EXIT to return from DOS shell.")
        watcher.send("echo from the $((6 * 7))nd shell\r")
        watcher.wait_for_text("from the 42nd shell")
        watcher.send("exit 3\r")
        watcher.wait_for("the node's screen again", lambda: watcher.row(22) == menu_row)
        self.assertNotIn(b"Type EXIT", bytes(node.call.raw))  # the caller is sent nothing
        node.caller_quits()
        self.assertEqual(watcher.exit_status(), 0)

    def test_a_watcher_that_goes_leaves_the_call_as_it_was(self):
        node = WatchedNode(self)
        first = node.watcher()
        first.send("\x1d")  # Ctrl-]
        self.assertEqual(first.exit_status(), 0)
        killed = node.watcher()
        killed.child.kill(signal.SIGKILL)
        killed.child.wait()

        doorkit.try_hot_keys(self, node.call)  # the caller goes on as before
        last = node.watcher()  # and the node can be watched again
        last.wait_for_text(")uit [")
        node.caller_quits()
        self.assertEqual(last.exit_status(), 0)
        self.assertIn(f"Node {NODE} has ended.", last.text())

    def test_a_watcher_that_reads_nothing_never_holds_the_door(self):
        clock = doorkit.PinnedClockFile()
        self.addCleanup(clock.close)
        node = WatchedNode(self, env=clock.env())
        stuck = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(stuck.close)
        stuck.connect(str(node.socket_path))  # attaches, and never reads a frame
        # Hundreds of screens for it: more than any socket buffer holds. The
        # caller is answered all the same, while the watcher is still there.
        doorkit.type_and_take_back(node.call, 200)
        doorkit.try_hot_keys(self, node.call)
        self.assertFalse(peer_gone(stuck), "the watcher was let go before the caller was answered")
        # Once it has taken nothing for a while (the door's clock moved on)
        # it is dropped, and the node can be watched again.
        clock.advance(30)
        wait_until("drop of the watcher", lambda: peer_gone(stuck))
        after = node.watch_without_terminal()
        self.assertNotIn("already being watched", after.stderr)
        self.assertIn("needs a terminal", after.stderr)
        node.caller_quits()

    def test_watching_fails_with_one_line(self):
        node = WatchedNode(self)
        for switch, message in ((f"/WATCH:{NODE + 1}", f"no node {NODE + 1} is running"),
                                ("/WATCH:", "give the node"),
                                ("/WATCH:four", "give the node")):
            with self.subTest(switch=switch):
                result = subprocess.run([doorkit.QRVL, switch], cwd=node.directory, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=WAIT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(message, result.stderr)
        stale_socket(node.directory, NODE + 1)
        left_over = node.watch_without_terminal(NODE + 1)
        self.assertEqual(left_over.returncode, 1)
        self.assertIn("not running", left_over.stderr)
        node.caller_quits()

    def test_a_door_ended_by_a_signal_removes_its_socket(self):
        node = WatchedNode(self)
        self.assertTrue(os.path.lexists(node.socket_path))
        node.process.terminate()
        node.process.wait(timeout=WAIT)
        self.assertFalse(os.path.lexists(node.socket_path))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to become another user")
    def test_another_user_cannot_attach(self):
        node = WatchedNode(self)
        node.directory.chmod(0o755)  # the directory lets others reach the socket file
        self.assertEqual(attach_as(node.socket_path, NOBODY), "denied")
        # With the file's mode opened by mistake, the door still asks who is calling.
        node.socket_path.chmod(0o666)
        answer = attach_as(node.socket_path, NOBODY)
        self.assertTrue(answer.startswith("R "), answer)
        self.assertIn("Only the user", answer)
        # The watcher program itself will not attach to another user's door.
        refused = node.watch_without_terminal(user=NOBODY, qrvl=binary_for_others(self))
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(len(refused.stderr.splitlines()), 1, refused.stderr)
        node.socket_path.chmod(0o600)
        watcher = node.watcher()  # none of it stood in the sysop's way
        node.caller_quits()
        self.assertEqual(watcher.exit_status(), 0)


if __name__ == "__main__":
    os.environ.pop("COMSPEC", None)  # the sysop's shell in the watcher: a plain /bin/sh
    os.environ["SHELL"] = "/bin/sh"
    doorkit.run_tests(__doc__)
