#!/usr/bin/python3
"""League play end to end: three boards on this machine (three game
directories, three binkd on loopback ports with a session password for each
pair, binkd running `qrvl /TOSS` after every session that brought packets),
callers on DOOR32.SYS sockets playing the real door on their own board.

- A game started on ALPHA is joined from BETA and played to the end with
  turns from both boards; GAMMA shows every step in its list (`/GAMES`, and
  a caller's menu once); at the end the league's games and score files are
  byte-identical on all three boards and the result is scored once.
- Callers on BETA and GAMMA join the same ALPHA game at once: on every board
  exactly one of them is player 2, and the other is told on their next call.

Every process of the door (the callers' and the mailers' /TOSS) runs on the
pinned clock, so that every date is the same day.

Usage: test_league_play.py <path to qrvl> <data directory> [unittest options]
"""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402
import leaguerig  # noqa: E402

MAIL_WAIT = 60  # seconds for the mail to settle; binkd rescans every second here
RECORD = doorkit.RECORD
ANN, BOB, CY = "Ann Lee", "Bob Baker", "Cy Young"
WON = "You have won!  The other player will be notified when they play this game. "
LOST = "Sorry, your opponet has won more of the 3 than you did.  You have lost.    "
LOST_RACE = "Your last change to game #{} lost a race at its home board and did not count."


def league_games(board):
    """The league games a board holds, by home and serial: the version the
    board has and the slot's bytes."""
    side = board.game_dir / "LEAGUE.QRV"
    slots = board.game_dir / "GAMEINFO.QRV"
    if not side.exists() or not slots.exists():
        return {}
    data = slots.read_bytes()
    games = {}
    for line in side.read_text().splitlines():
        fields = line.split()
        if fields[:1] == ["game"] and fields[1] != "0":
            slot = int(fields[1])
            games[(fields[2], fields[3])] = (fields[4], data[RECORD * slot:RECORD * (slot + 1)])
    return games


def awards(board):
    side = board.game_dir / "LEAGUE.QRV"
    return sorted(line for line in side.read_text().splitlines() if line.startswith("award "))


def games_listing(board):
    """`qrvl /GAMES` on a board: per game who plays, whose move, the style,
    the move, the day, how it stands (from /GAMES /JSON) and its home tag
    (the last column of the plain listing)."""
    def run(*args):
        result = subprocess.run([doorkit.QRVL, "/GAMES", *args], cwd=board.game_dir, capture_output=True,
                                text=True, timeout=30, env=doorkit.pinned_clock())
        assert result.returncode == 0, result.stderr
        return result.stdout
    homes = [line.split()[-1] for line in run().splitlines()[1:]]
    games = json.loads(run("/JSON"))["games"]
    return [[g["player1"], g["player2"], g["to_move"], g["style"], g["move"], g["last_played"], g["state"], home]
            for g, home in zip(games, homes)]


class Caller:
    """One call of a caller to the door of a board, on a socket."""

    def __init__(self, test, board, name, node=1, told=()):
        self.test = test
        drop = f"node{node}/DOOR32.SYS"
        self.call = doorkit.SocketCall(board.game_dir, [drop, str(node)], drop=drop,
                                       log=board.home / f"node{node}.log", env=doorkit.pinned_clock(), name=name)
        test.addCleanup(self.call.sock.close)
        self.call.wait_for("Do you wish ANSI color? (Y/n): ")
        self.call.type(b"\r")
        self.call.wait_for("Press Any Key to Continue: ")
        self.call.type(b" ")
        for line in told:
            self.call.wait_for(line)
            self.call.wait_for("Press Any Key to Continue: ")
            self.call.type(b" ")
        self.call.wait_for(")uit [")
        self.call.wait_for(doorkit.MENU_FIELD)
        self.call.mark = self.call.text.rfind(")uit [")  # the menu is the first thing answered

    def answer(self, expect, send=None):
        self.call.wait_for(expect)
        if send is not None:
            self.call.type(send.encode("cp437"))

    def moves(self, move):
        for _ in range(3):
            self.answer("Select: ", move + "\r")

    def screen(self):
        return "\n".join(self.call.screen.display)

    def hang_up_properly(self):
        self.answer(")uit [", "Q\r")
        self.answer("Press Any Key to Continue: ", " ")
        self.test.assertEqual(doorkit.wait_for_exit(self.call.process), 0, self.call.log_text())
        self.call.sock.close()


class LeaguePlay(unittest.TestCase):
    def setUp(self):
        clock = doorkit.pinned_clock()
        self.rig = leaguerig.LeagueRig(doorkit.DATA_DIR, qrvl=doorkit.QRVL,
                                       toss_env={name: clock[name] for name in ("LD_PRELOAD", "FAKETIME")})
        self.addCleanup(self.rig.remove)
        self.alpha, self.beta, self.gamma = (self.rig.boards[t] for t in ("ALPHA", "BETA", "GAMMA"))
        self.boards = (self.alpha, self.beta, self.gamma)
        self.rig.start()
        self.addCleanup(self.rig.stop)

    def settled(self, condition=lambda games: True):
        """Waits until every board holds the same league games at the same
        versions with the same bytes, and they pass the condition; gives them."""
        def same_everywhere():
            held = [league_games(board) for board in self.boards]
            return held[0] and all(games == held[0] for games in held[1:]) and condition(held[0])
        try:
            self.rig.wait_for(same_everywhere, MAIL_WAIT, "the league's games to settle")
        except AssertionError:
            self.fail("\n".join(f"{b.tag}: {league_games(b)}" for b in self.boards) + "\n" + self.toss_logs() +
                      self.rig.logs())
        return league_games(self.alpha)

    def toss_logs(self):
        return "".join(f"--- {b.tag} toss.log\n{b.toss_log.read_text() if b.toss_log.exists() else ''}"
                       for b in self.boards)

    def only_game(self, games):
        self.assertEqual(len(games), 1, games)
        return next(iter(games.values()))[1]

    def start_game(self):
        ann = Caller(self, self.alpha, ANN)
        ann.answer(")uit [", "S\r")
        ann.answer("(1, 2, 3, or 4) [", "1\r")
        ann.moves("A1")
        ann.answer("Select (Q/m/r/!):", "\r")
        ann.hang_up_properly()
        return self.settled()

    def turn(self, board, name, move, join=False, ending=None):
        caller = Caller(self, board, name)
        caller.answer(")uit [", "1\r")
        if join:
            caller.answer("join this game? (y/N): ", "y\r")
        caller.moves(move)
        if ending:
            caller.answer(ending)
            caller.answer("Press Any Key to Continue: ", " ")
        else:
            caller.answer("Select (Q/m/r/!):", "\r")
        caller.hang_up_properly()

    def test_a_game_of_alpha_played_from_beta_to_the_end_shows_on_gamma_and_is_scored_once(self):
        started = self.start_game()
        self.assertEqual(self.only_game(started)[1:1 + len(ANN) + 6], (ANN + "@ALPHA").encode())
        ann, bob = ANN + "@ALPHA", BOB + "@BETA"
        gamma_saw = [games_listing(self.gamma)]

        # Ann's turns on ALPHA, Bob's on BETA; each board's mailer carries
        # them, and the next caller finds them there.
        steps = [(self.beta, BOB, "B1", True, None), (self.alpha, ANN, "A2", False, None),
                 (self.beta, BOB, "B2", False, None), (self.alpha, ANN, "A3", False, WON)]
        for number, (board, name, move, join, ending) in enumerate(steps, start=1):
            before = self.only_game(league_games(self.alpha))
            self.turn(board, name, move, join, ending)
            self.settled(lambda games: next(iter(games.values()))[1] != before)
            gamma_saw.append(games_listing(self.gamma))
            if number == 2:
                # A caller on GAMMA sees the game in the menu's list.
                cy = Caller(self, self.gamma, CY)
                self.assertIn(f"   1 {ann:<23}{bob:<23}{bob:<22}None", cy.screen())
                cy.hang_up_properly()

        # GAMMA's list: who plays, whose move, which move, how it stands, its home.
        self.assertEqual(gamma_saw, [[row] for row in [
            [ann, None, None, "None", 2, "2024-03-07", "open", "ALPHA"],
            [ann, bob, ann, "None", 3, "2024-03-07", "in_play", "ALPHA"],
            [ann, bob, bob, "None", 4, "2024-03-07", "in_play", "ALPHA"],
            [ann, bob, ann, "None", 5, "2024-03-07", "in_play", "ALPHA"],
            [ann, bob, None, "None", 5, "2024-03-07", "won_by_player1", "ALPHA"],
        ]])

        # Bob learns of his loss on BETA; that frees the game on every board.
        bob_call = Caller(self, self.beta, BOB)
        bob_call.answer(")uit [", "\r")
        bob_call.answer(LOST)
        bob_call.answer("Press Any Key to Continue: ", " ")
        bob_call.hang_up_properly()
        freed = self.settled(lambda games: next(iter(games.values()))[1][1:8] == b"Waiting")
        self.assertEqual(len(freed), 1)
        for board in self.boards:
            self.assertEqual(games_listing(board), [], board.tag)

        # Scored once, in the league's score file and bulletins, the same on every board.
        scores = (self.alpha.game_dir / "LEAGUESC.QRV").read_bytes()
        self.assertEqual(scores.decode("cp437").split("\r\n")[:4], [ann, "2", "03/07/2024", "---"])
        for name in ("LEAGUESC.QRV", "LEAGUE.ASC", "LEAGUE.ANS"):
            first = (self.alpha.game_dir / name).read_bytes()
            for board in self.boards[1:]:
                self.assertEqual((board.game_dir / name).read_bytes(), first, f"{name} on {board.tag}")
        self.assertEqual(len(awards(self.alpha)), 1)
        for board in self.boards:
            self.assertEqual(awards(board), awards(self.alpha), board.tag)
            self.assertFalse((board.game_dir / "SCOREDAT.QRV").exists(), board.tag)
            self.assertNotIn("Refused", board.toss_log.read_text(), board.tag)

    def test_of_two_boards_joining_at_once_one_caller_is_player_2_everywhere_and_the_other_is_told(self):
        self.start_game()
        bob, cy = Caller(self, self.beta, BOB), Caller(self, self.gamma, CY)
        for caller in (bob, cy):
            caller.answer(")uit [", "1\r")
            caller.answer("join this game? (y/N): ", "y\r")
            for _ in range(2):
                caller.answer("Select: ", "B1\r")
            caller.answer("Select: ")
        # Both last moves at once: each board saves its caller's join and turn.
        bob.call.type(b"B1\r")
        cy.call.type(b"B1\r")
        for caller in (bob, cy):
            caller.answer("Select (Q/m/r/!):", "\r")
            caller.hang_up_properly()

        joined = self.only_game(self.settled(lambda games: next(iter(games.values()))[1][32:39] != b"Waiting"))
        player2 = joined[32:32 + joined[31]].decode("cp437")
        self.assertIn(player2, (BOB + "@BETA", CY + "@GAMMA"))
        winner, loser = ((self.beta, BOB), (self.gamma, CY)) if player2.startswith(BOB) else \
            ((self.gamma, CY), (self.beta, BOB))

        # The loser is told once, on their next call, and sees the game as it stands.
        told = LOST_RACE.format(1)
        again = Caller(self, loser[0], loser[1], told=[told])
        self.assertIn(player2, again.screen())
        again.hang_up_properly()
        self.assertEqual(again.call.text.count(told), 1)
        for board, name in (loser, winner):
            call = Caller(self, board, name)
            call.hang_up_properly()
            self.assertNotIn("lost a race", call.call.text, name)
        self.assertEqual(self.only_game(league_games(loser[0])), joined)


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
