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
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_links as links  # noqa: E402  (the caller's line and screen)
import test_local_pty as local_pty  # noqa: E402  (a program on a pty, rendered)

NODE = 4
SOCKET_NAME = f"QRVLNODE{NODE}.SOCK"
WAIT = 20
NOBODY = 65534


class WatchedNode:
    """A door serving one caller on node 4, the caller at the menu."""

    def __init__(self, test, before_start=None):
        self.test = test
        self.directory = links.door_directory()
        test.addCleanup(shutil.rmtree, self.directory, True)
        if before_start:
            before_start(self.directory)
        door_end, caller_end = socket.socketpair()
        (self.directory / "DOOR32.SYS").write_bytes(links.door32_sys(2, door_end.fileno()))
        self.stderr_path = self.directory / "stderr.log"
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([links.QRVL, "DOOR32.SYS", str(NODE)], cwd=self.directory,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=stderr, pass_fds=(door_end.fileno(),))
        door_end.close()
        test.addCleanup(self.kill)
        test.addCleanup(caller_end.close)
        self.caller_socket = caller_end
        self.call = links.Call(caller_end.fileno(), caller_end.sendall, telnet=True)
        links.play_to_menu(test, self.call)
        self.socket_path = self.directory / SOCKET_NAME

    def watcher(self):
        watcher = local_pty.Door(self.test, [f"/WATCH:{NODE}"], self.directory, term="xterm")
        self.test.addCleanup(watcher.close)
        watcher.wait_for("the node's status bar", lambda: watcher.row(24).startswith(" Name: Linky "))
        return watcher

    def watch_without_terminal(self, node=NODE, user=None):
        """qrvl /WATCH with no terminal: it is refused (or fails) before it
        would need one."""
        return subprocess.run([links.QRVL, f"/WATCH:{node}"], cwd=self.directory, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=WAIT, user=user)

    def caller_quits(self):
        self.call.type(b"q\r\n")
        self.finish()

    def finish(self, thrown_out=False):
        self.call.wait_for("Now returning you to Link Test BBS...")
        if not thrown_out:
            self.call.type(b" ")  # the exit screen's pause; a caller thrown out gets none
        links.finish(self.test, self.process, self.stderr_path, expect_carrier_lost=False)
        self.caller_socket.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def wait_for_screen_text(call, text):
    """Waits until the caller's screen shows the text (typed chat arrives a
    character at a time, each behind its colour)."""
    deadline = time.time() + WAIT
    while not any(text in row for row in call.seen.screen.display):
        if time.time() > deadline:
            raise AssertionError(f"the caller never saw {text!r}:\n" + "\n".join(call.seen.screen.display))
        call.pump(0.2)


def time_left(watcher):
    return int(watcher.row(24)[63:].split(":")[1])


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
        watcher.wait_for_text_at(21, 1, node.call.seen.row(21).rstrip())
        self.assertIn("Time Left: ", watcher.row(24))
        self.assertEqual(watcher.text_at(25, 63, 15), "ALT-F1 for HELP")

        # The caller's hot-key-like bytes are typed text, and the minutes stay.
        watcher.clear_of_minute_boundary()
        minutes = time_left(watcher)
        links.try_hot_keys(self, node.call)
        watcher.pump(0.5)
        self.assertEqual(time_left(watcher), minutes)
        self.assertNotIn("SYSOP has entered chat", node.call.seen.text)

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
        node.call.pump(1.0)
        self.assertEqual(node.call.seen.row(22), menu_row)
        self.assertNotIn("chat mode", "\n".join(node.call.seen.screen.display[:23]))  # the text area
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
        self.assertNotIn(b"Type EXIT", bytes(node.call.seen.raw))  # the caller is sent nothing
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

        links.try_hot_keys(self, node.call)  # the caller goes on as before
        last = node.watcher()  # and the node can be watched again
        last.wait_for_text(")uit [")
        node.caller_quits()
        self.assertEqual(last.exit_status(), 0)
        self.assertIn(f"Node {NODE} has ended.", local_pty.screen_text(last))

    def test_a_watcher_that_reads_nothing_never_holds_the_door(self):
        node = WatchedNode(self)
        stuck = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(stuck.close)
        stuck.connect(str(node.socket_path))  # attaches, and never reads a frame
        # Hundreds of screens for it: more than any socket buffer holds.
        node.call.type(b"x\b" * 400)
        node.call.pump(1.0)
        started = time.time()
        links.try_hot_keys(self, node.call)
        self.assertLess(time.time() - started, 5, "the door waited for the watcher")
        # Once it has taken nothing for a while it is dropped, and the node
        # can be watched again.
        time.sleep(12)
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
                result = subprocess.run([links.QRVL, switch], cwd=node.directory, stdin=subprocess.DEVNULL,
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
        refused = node.watch_without_terminal(user=NOBODY)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(len(refused.stderr.splitlines()), 1, refused.stderr)
        node.socket_path.chmod(0o600)
        watcher = node.watcher()  # none of it stood in the sysop's way
        node.caller_quits()
        self.assertEqual(watcher.exit_status(), 0)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    links.QRVL = local_pty.QRVL = os.path.abspath(sys.argv[1])
    os.environ.pop("COMSPEC", None)  # the sysop's shell in the watcher: a plain /bin/sh
    os.environ["SHELL"] = "/bin/sh"
    links.DATA_DIR = local_pty.DATA_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
