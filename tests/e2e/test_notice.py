#!/usr/bin/python3
"""The "your move" notice of the built door, run as a BBS runs a logon event:
qrvl DOOR32.SYS <node> /NOTICE on a telnet socket whose terminal decodes
UTF-8 and answers the door's cursor-position probe, and /WAITING:<name> for
scripts. The right games are listed, nothing at all is sent when none wait,
the door ends within a second and leaves no lock behind. The JSON listings
and the web page, for names with quotes, backslashes, accents and markup, are
read back by a JSON parser and a strict HTML5 parser (python3-html5lib).

Usage: test_notice.py <path to qrvl> <data directory> [unittest options]
"""

import codecs
import datetime
import json
import os
import socket
import subprocess
import sys
import time
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

CONFIG = "Notice Test BBS\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n3\r\nN\r\n"
# Jos\u00e9's accent is one CP437 byte in the game file and two UTF-8 bytes on the line.
JOSE = "Jos\u00e9 B\u00e4r"


def days_ago(days):
    return (doorkit.CLOCK_START - datetime.timedelta(days=days)).strftime("%m/%d/%Y")


def season():
    """Slot 1: Ann waits on Jos\u00e9 (moved 2 days ago); 2: Ann's own open game;
    3: Carl's open game, 5 days old; 4: free; 5: Dee moves against Ann today;
    6: Ann's game waits on Ann (not Jos\u00e9)."""
    return doorkit.game_file([
        doorkit.game_record("Ann Lee", JOSE, turn=2, last_played=days_ago(2)),
        doorkit.game_record("Ann Lee", "Waiting", turn=2),
        doorkit.game_record("Carl <b>", "Waiting", turn=2, last_played=days_ago(5)),
        doorkit.game_record("Waiting", "Waiting"),
        doorkit.game_record(JOSE, "Dee Ray", turn=1),
        doorkit.game_record("Dee Ray", "Ann Lee", turn=2),
    ])


class AnsweringScreen(pyte.Screen):
    """A terminal that answers ESC[6n from what it has drawn, as xterm does."""

    def __init__(self, answer):
        super().__init__(doorkit.COLUMNS, doorkit.ROWS)
        self.answer = answer

    def write_process_input(self, data):
        self.answer(data.encode("ascii"))


class NoticeCall(doorkit.SocketCall):
    """The notice door on a DOOR32.SYS socket; the caller's terminal decodes
    UTF-8 and answers the probe."""

    def __init__(self, test, directory, name, extra=()):
        self.started = time.monotonic()
        super().__init__(directory, ("DOOR32.SYS", "3", "/NOTICE", *extra), log=directory / "stderr.log",
                         env=doorkit.pinned_clock(), render=False, name=name, bbs="Notice Test BBS", node=3)
        test.addCleanup(self.end)
        self.screen = AnsweringScreen(self.sock.sendall)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")(errors="strict")

    def feed(self, data):
        self.raw += data
        plain = self.telnet.feed(data)
        self.data += plain
        self.stream.feed(self.decoder.decode(plain))

    def run_to_end(self):
        """Reads until the door closes the line; gives the exit code and the
        seconds from start to end."""
        self.pump(doorkit.WAIT)
        code = doorkit.wait_for_exit(self.process)
        return code, time.monotonic() - self.started

    def end(self):
        self.sock.close()
        doorkit.wait_for_exit(self.process)

    def lines(self):
        return [line.rstrip() for line in self.screen.display if line.strip()]


class LogonNotice(unittest.TestCase):
    def setUp(self):
        self.directory = doorkit.game_directory(CONFIG, prefix="qrvl-e2e-notice-")
        (self.directory / "GAMEINFO.QRV").write_bytes(season())

    def assert_nothing_left(self):
        self.assertFalse((self.directory / "LOCK.QRV").exists(), "the lock was left behind")
        self.assertEqual(list(self.directory.glob("QRVLNODE*.SOCK")), [])

    def test_games_waiting_are_shown_in_utf8_and_the_door_ends_at_once(self):
        call = NoticeCall(self, self.directory, JOSE)
        code, seconds = call.run_to_end()
        self.assertEqual(code, 0, call.log_text())
        self.assertLess(seconds, 1.0)
        print("notice shown and the door ended in %.3f s" % seconds, file=sys.stderr)
        self.assertIn("Caller's terminal: UTF-8", call.log_text())
        self.assertEqual(call.lines(), [
            "Quorvale: 2 games wait on your move.",
            "  Game 1 with Ann Lee, waiting 2 days.",
            "  Game 5 with Dee Ray, waiting since today.",
            "Quorvale: 2 open games you may join.",
            "  Game 2, started by Ann Lee, waiting since today.",
            "  Game 3, started by Carl <b>, waiting 5 days.",
        ], call.dump())
        # No title, no question, no key prompt, and the colours put back.
        self.assertNotIn(b"\x1b[2J", call.data)
        self.assertNotIn(b"Press", call.data)
        self.assertTrue(call.data.endswith(b"\x1b[0m"), call.data[-40:])
        self.assert_nothing_left()

    def test_a_caller_with_nothing_waiting_is_sent_nothing(self):
        # Dee's only game (5) waits on Jos\u00e9; the open games are Ann's and Carl's.
        (self.directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([
            doorkit.game_record(JOSE, "Dee Ray", turn=1),
            doorkit.game_record("Dee Ray", "Waiting", turn=2),
        ]))
        call = NoticeCall(self, self.directory, "Dee Ray")
        code, seconds = call.run_to_end()
        self.assertEqual(code, 0, call.log_text())
        self.assertLess(seconds, 1.0)
        self.assertEqual(bytes(call.raw), b"", "not even the terminal's probe")
        self.assert_nothing_left()

    def test_a_caller_without_ansi_gets_plain_lines(self):
        door_end, caller_end = socket.socketpair()
        # Emulation 0 on line 10: a caller without ANSI.
        (self.directory / "DOOR32.SYS").write_bytes(doorkit.drop_file(
            [2, door_end.fileno(), 38400, "Notice Test BBS", 1, "Ann Lee", "Ann Lee", 100, 30, 0, 1]))
        process = subprocess.Popen([doorkit.QRVL, "DOOR32.SYS", "/NOTICE"], cwd=self.directory,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=doorkit.pinned_clock(), pass_fds=(door_end.fileno(),))
        door_end.close()
        caller = doorkit.Caller(caller_end.fileno(), caller_end.sendall, telnet=True)
        caller.pump(doorkit.WAIT)
        caller_end.close()
        self.assertEqual(doorkit.wait_for_exit(process), 0)
        self.assertNotIn(b"\x1b", caller.data, "no probe and no colour for a caller without ANSI")
        self.assertEqual(caller.data.decode("cp437").split("\r\n"), [
            "Quorvale: a game waits on your move.",
            "  Game 6 with Dee Ray, waiting since today.",
            "Quorvale: an open game you may join.",
            "  Game 3, started by Carl <b>, waiting 5 days.",
            "",
        ])
        self.assert_nothing_left()


class ForScriptsAndTheWeb(unittest.TestCase):
    def setUp(self):
        self.directory = doorkit.game_directory(CONFIG, prefix="qrvl-e2e-waiting-")
        (self.directory / "GAMEINFO.QRV").write_bytes(season())

    def run_qrvl(self, *args):
        return subprocess.run([doorkit.QRVL, *args], cwd=self.directory, capture_output=True,
                              env=doorkit.pinned_clock(), timeout=doorkit.WAIT, stdin=subprocess.DEVNULL)

    def test_waiting_prints_the_same_facts_and_answers_in_its_exit_code(self):
        cases = [
            # name as a script gives it, exit code, lines
            ("jos\u00e9 b\u00e4r", 0, ["Quorvale: 2 games wait on your move.",
                                        "  Game 1 with Ann Lee, waiting 2 days.",
                                        "  Game 5 with Dee Ray, waiting since today.",
                                        "Quorvale: 2 open games you may join.",
                                        "  Game 2, started by Ann Lee, waiting since today.",
                                        "  Game 3, started by Carl <b>, waiting 5 days."]),
            ("Carl <b>", 1, ["Quorvale: an open game you may join.",
                             "  Game 2, started by Ann Lee, waiting since today."]),
            ("Nobody At All", 1, ["Quorvale: 2 open games you may join.",
                                  "  Game 2, started by Ann Lee, waiting since today.",
                                  "  Game 3, started by Carl <b>, waiting 5 days."]),
        ]
        for name, code, lines in cases:
            with self.subTest(name):
                run = self.run_qrvl("/WAITING:" + name)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertEqual(run.stdout.decode("utf-8").splitlines(), lines)
                self.assertEqual(run.stderr, b"")
        refused = self.run_qrvl("/WAITING:waiting")
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(refused.stdout, b"")
        self.assertFalse((self.directory / "LOCK.QRV").exists())

    def test_json_listings_parse_back_with_every_awkward_name(self):
        awkward = ['Quote "Q" Man', "Back\\Slash", "Ren\u00e9 \u00c7a\u00e7a", "<script>alert(1)</script>"]
        (self.directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([
            doorkit.game_record(awkward[0], awkward[1], turn=2, move_number=4, style=3),
            doorkit.game_record(awkward[2], "Waiting", last_played="Never"),
        ]))
        score_lines = []
        for points, name in zip((9, 7, 5, 3), awkward):
            score_lines += [name, str(points), "03/%02d/2024" % points]
        (self.directory / "SCOREDAT.QRV").write_bytes(("\r\n".join(score_lines + ["---"]) + "\r\n").encode("cp437"))

        games = self.run_qrvl("/GAMES", "/JSON")
        self.assertEqual(games.returncode, 0, games.stderr)
        self.assertEqual(json.loads(games.stdout.decode("utf-8")), {"games": [
            {"number": 1, "player1": 'Quote "q" Man', "player2": "Back\\slash", "to_move": "Back\\slash",
             "style": "Horizontal", "move": 4, "last_played": "2024-03-07", "state": "in_play"},
            {"number": 2, "player1": "Ren\u00e9 \u00c7a\u00e7a", "player2": None, "to_move": "Ren\u00e9 \u00c7a\u00e7a",
             "style": "None", "move": 1, "last_played": None, "state": "open"},
        ]})
        scores = self.run_qrvl("/SCORES", "/JSON")
        self.assertEqual(scores.returncode, 0, scores.stderr)
        parsed = json.loads(scores.stdout.decode("utf-8"))["scores"]
        self.assertEqual([entry["name"] for entry in parsed],
                         ['Quote "q" Man', "Back\\slash", "Ren\u00e9 \u00c7a\u00e7a", "<script>alert(1)</script>"])
        self.assertEqual(parsed[0], {"place": 1, "name": 'Quote "q" Man', "points": 9, "since": "2024-03-09"})

    def test_bulletins_write_a_valid_html5_page_with_the_names_escaped(self):
        import html5lib
        awkward = ['Quote "Q" Man', "Back\\Slash", "Ren\u00e9 \u00c7a\u00e7a", "<script>alert(1)</script>"]
        (self.directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([
            doorkit.game_record(awkward[3], awkward[2], turn=2, move_number=4, style=3),
            doorkit.game_record(awkward[0], "Waiting", turn=2),
        ]))
        scores = []
        for points, name in zip((9, 7, 5, 3), awkward):
            scores += [name, str(points), "03/%02d/2024" % points]
        (self.directory / "SCOREDAT.QRV").write_bytes(("\r\n".join(scores + ["---"]) + "\r\n").encode("cp437"))

        run = self.run_qrvl("/BULLETINS", "/HTML:standings.html")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"standings.html", run.stdout)
        page = (self.directory / "standings.html").read_bytes()
        self.assertNotIn(b"<script>", page)
        document = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(
            page, transport_encoding="utf-8")  # a parse error raises
        rows = ["|".join("".join(cell.itertext()) for cell in row) for row in document.iter("tr")]
        self.assertEqual(rows, [
            "Place|Player|Points|Since",
            '1|Quote "q" Man|9|03/09/2024',
            "2|Back\\slash|7|03/07/2024",
            "3|Ren\u00e9 \u00c7a\u00e7a|5|03/05/2024",
            "4|<script>alert(1)</script>|3|03/03/2024",
            "Game|Player 1|Player 2|Waiting on|Style|Move|Last played",
            "1|<script>alert(1)</script>|Ren\u00e9 \u00c7a\u00e7a|Ren\u00e9 \u00c7a\u00e7a|Horizontal|4|03/07/2024",
            '2|Quote "q" Man|open to join|an opponent|None|1|03/07/2024',
        ])
        self.assertEqual(list(document.iter("script")), [])

        # The page may not be written over one of the game's own files.
        games = (self.directory / "GAMEINFO.QRV").read_bytes()
        refused = self.run_qrvl("/BULLETINS", "/HTML:gameinfo.qrv")
        self.assertEqual(refused.returncode, 1)
        self.assertEqual((self.directory / "GAMEINFO.QRV").read_bytes(), games)


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
