#!/usr/bin/python3
"""Two callers on two nodes play complete games over several calls each: each
call is its own door process started with a DOOR32.SYS socket, both nodes share
one game directory. Five games run side by side: one won by player 1, one won
by player 2 through a shift, a tie, three scratched boards and a resignation.
Afterwards the score file and both bulletins are checked byte for byte.

Usage: test_two_nodes.py <path to qrvl> <data directory> [unittest options]
"""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

ALICE, BOB = "Alice Able", "Bob Baker"
CONFIG = "Two Node BBS\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n9\r\nN\r\n"

NONE, HORIZONTAL = "1", "3"
WON = "You have won!  The other player will be notified when they play this game. "
LOST = "Sorry, your opponet has won more of the 3 than you did.  You have lost.    "
TIE = "Games are a tie.                                                           "
SCRATCHED = "All 3 games are scratched.                                                 "
RESIGNED = "Your opponet has resigned the game.                                        "

# Moves of each turn, one per board still in play, turn 1 first.
THREE = lambda move: [move] * 3  # noqa: E731
GAMES = {
    1: (NONE, [THREE("A1"), THREE("B1"), THREE("A2"), THREE("B2"), THREE("A3")]),
    2: (HORIZONTAL, [THREE("A1"), THREE("B1"), THREE("A2"), THREE("A3"), THREE("C2"), THREE("C3")]),
    3: (NONE, [THREE("A1"), THREE("B1"), ["A2", "C3", "C1"], THREE("B2"), ["A3", "A3", "A2"],
               ["B3", "C2"], ["B3"], ["A3"], ["C3"]]),
    4: (NONE, [THREE("A1"), THREE("B1"), THREE("C1"), THREE("B2"), THREE("A2"), THREE("C2"), THREE("B3"),
               THREE("A3"), THREE("C3")]),
    5: (NONE, [THREE("A1")]),
}


class Node:
    """One caller's call on one node: a door process with its own socket, its
    clock pinned (every call is on the same day)."""

    def __init__(self, test, directory, node, name):
        self.test = test
        self.name = name
        self.call = doorkit.SocketCall(directory, [f"node{node}/DOOR32.SYS", str(node)],
                                       drop=f"node{node}/DOOR32.SYS", log=directory / f"node{node}.log",
                                       env=doorkit.pinned_clock(), name=name, bbs="Two Node BBS")
        test.addCleanup(self.call.sock.close)
        self.call.to_menu()
        self.call.mark = self.call.text.rfind(")uit [")  # the menu is the first thing answered

    def answer(self, expect, send):
        self.call.wait_for(expect)
        if send is not None:
            self.call.type(send.encode("cp437"))

    def menu_default(self):
        """The default answer of the next menu prompt (from the mark on)."""
        def prompt_shown():
            prompt = self.call.text.find(")uit [", self.call.mark)
            return prompt >= 0 and self.call.text.find("]: ", prompt) >= 0
        self.call.wait_until("the menu prompt", prompt_shown)
        row = self.call.row(22)
        return row[row.rindex("[") + 1:row.rindex("]")]

    def notice_row(self):
        return self.call.row(21).rstrip()

    def hang_up_properly(self):
        self.answer(")uit [", "Q\r")
        self.answer("Now returning you to Two Node BBS...", None)
        self.answer("Press Any Key to Continue: ", " ")
        self.test.assertEqual(doorkit.wait_for_exit(self.call.process), 0, self.call.log_text())
        self.call.sock.close()


class TwoNodes(unittest.TestCase):
    def setUp(self):
        self.directory = doorkit.game_directory(CONFIG, prefix="qrvl-e2e-nodes-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.turn = {game: 0 for game in GAMES}

    def slot(self, n):
        data = (self.directory / "GAMEINFO.QRV").read_bytes()
        record = data[176 * n:176 * (n + 1)]
        return record[1:1 + record[0]].decode("cp437")

    def play_turn(self, node, game):
        for move in GAMES[game][1][self.turn[game]]:
            node.answer("Select: ", move + "\r")
        self.turn[game] += 1

    def open_game(self, node, game):
        node.answer(")uit [", f"{game}\r")

    def create_games(self, node):
        for game, (style, _) in GAMES.items():
            node.answer(")uit [", "S\r")
            node.answer("(1, 2, 3, or 4) [", style + "\r")
            self.play_turn(node, game)
            node.answer("Select (Q/m/r/!):", "\r")

    def take_turn(self, node, game, post_turn=True):
        self.open_game(node, game)
        self.play_turn(node, game)
        if post_turn:
            node.answer("Select (Q/m/r/!):", "\r")

    def ending(self, node, text):
        node.answer(text, None)
        box = "\u2551 " + text + " \u2551"
        node.call.wait_until("the notice box " + box, lambda: node.notice_row() == box)
        node.answer("Press Any Key to Continue: ", " ")

    def second_announcement(self, node, game, text):
        self.assertEqual(node.menu_default(), str(game))
        node.answer(")uit [", "\r")
        self.ending(node, text)

    def test_five_games_over_ten_calls(self):
        alice = Node(self, self.directory, 1, ALICE)
        self.create_games(alice)
        alice.hang_up_properly()

        bob = Node(self, self.directory, 2, BOB)
        listing = "\n".join(bob.call.screen.display)
        self.assertEqual(listing.count("*Waiting*"), 5, listing)  # open games Bob may join
        self.assertEqual(bob.menu_default(), "Q")
        for game in (1, 2, 3, 4):
            self.open_game(bob, game)
            bob.answer("join this game? (y/N): ", "y\r")
            self.play_turn(bob, game)
            bob.answer("Select (Q/m/r/!):", "\r")
        self.open_game(bob, 5)
        bob.answer("join this game? (y/N): ", "y\r")
        bob.answer("Select: ", "R\r")
        bob.answer("Are you sure? (y/N): ", "Y\r")
        bob.answer("Press Any Key to Continue: ", " ")
        bob.hang_up_properly()
        self.assertEqual(self.slot(5), ALICE)  # the resignation is told on Alice's next visit

        alice = Node(self, self.directory, 1, ALICE)
        self.assertEqual(alice.menu_default(), "1")
        for game in (1, 2, 3, 4):
            self.take_turn(alice, game)
        self.second_announcement(alice, 5, RESIGNED)
        alice.hang_up_properly()
        self.assertEqual(self.slot(5), "Waiting")

        bob = Node(self, self.directory, 2, BOB)
        for game in (1, 2, 3, 4):
            self.take_turn(bob, game)
        bob.hang_up_properly()

        alice = Node(self, self.directory, 1, ALICE)
        self.take_turn(alice, 1, post_turn=False)
        self.ending(alice, WON)
        for game in (2, 3, 4):
            self.take_turn(alice, game)
        alice.hang_up_properly()
        self.assertEqual(self.slot(1), ALICE)  # kept until the loser is told

        bob = Node(self, self.directory, 2, BOB)
        self.second_announcement(bob, 1, LOST)
        self.take_turn(bob, 2, post_turn=False)
        bob.answer("Shifting the board(s)...", None)
        self.ending(bob, WON)
        for game in (3, 4):
            self.take_turn(bob, game)
        bob.hang_up_properly()
        self.assertEqual(self.slot(1), "Waiting")
        self.assertEqual(self.slot(2), ALICE)

        alice = Node(self, self.directory, 1, ALICE)
        self.second_announcement(alice, 2, LOST)
        for game in (3, 4):
            self.take_turn(alice, game)
        alice.hang_up_properly()
        self.assertEqual(self.slot(2), "Waiting")

        bob = Node(self, self.directory, 2, BOB)
        for game in (3, 4):
            self.take_turn(bob, game)
        bob.hang_up_properly()

        alice = Node(self, self.directory, 1, ALICE)
        self.take_turn(alice, 3, post_turn=False)
        self.ending(alice, TIE)
        self.take_turn(alice, 4, post_turn=False)
        self.ending(alice, SCRATCHED)
        alice.hang_up_properly()
        self.assertEqual(self.slot(3), "Waiting")  # a tie frees the slot at once
        self.assertEqual(self.slot(4), ALICE)

        bob = Node(self, self.directory, 2, BOB)
        self.second_announcement(bob, 4, SCRATCHED)
        self.assertEqual(bob.menu_default(), "Q")
        bob.hang_up_properly()
        self.assertEqual([self.slot(n) for n in range(1, 6)], ["Waiting"] * 5)

        self.check_scores()

    def check_scores(self):
        today = doorkit.CLOCK_START.strftime("%m/%d/%Y")
        scores = (self.directory / "SCOREDAT.QRV").read_bytes().decode("cp437")
        self.assertEqual(scores, f"{BOB}\r\n5\r\n{today}\r\n{ALICE}\r\n4\r\n{today}\r\n---\r\n")

        def plain_row(name, score):
            return (" " + today + " " + name + " " * 74)[:46] + str(score).rjust(8)

        plain = (self.directory / "TOP.TXT").read_bytes().decode("cp437").split("\r\n")
        self.assertEqual(plain[1], "                    Quorvale Top 10 Plyers")
        self.assertEqual(plain[3], "=" * 75)
        self.assertEqual(plain[4], " DATE       PLAYER                               SCORE")
        self.assertEqual(plain[6:8], [plain_row(BOB, 5), plain_row(ALICE, 4)])
        self.assertEqual(plain[8:16], [""] * 8)

        def ansi_row(name, score):
            return "\x1b[0;35m" + (" \x1b[1;31m" + today + "\x1b[0m " + name + " " * 76)[:53] + \
                "\x1b[0;32m" + str(score).rjust(8)

        ansi = (self.directory / "TOP.ANS").read_bytes().decode("cp437").split("\r\n")
        self.assertEqual(ansi[1], "\x1b[2J\x1b[1;37m\x1b[44m                        Quorvale Top 10 Players\x1b[K")
        self.assertEqual(ansi[6:8], [ansi_row(BOB, 5), ansi_row(ALICE, 4)])
        self.assertEqual(ansi[16], "\x1b[0m")


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
