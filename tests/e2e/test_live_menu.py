#!/usr/bin/python3
"""The menu follows the game file: two callers on two nodes, each a door
process on its own DOOR32.SYS socket, share one game directory. Bob waits at
the menu while Alice plays her turn in their game on the other node.

Usage: test_live_menu.py <path to qrvl> <data directory> [unittest options]
"""

import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

ALICE, BOB = "Alice Able", "Bob Baker"
CONFIG = "Live BBS\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n9\r\nN\r\n"
FOLLOW_SECONDS = 2.0  # from the write on disk to the menu brought up to date
QUIET_SECONDS = 2.5   # long enough for an update that should not come
BLINKING_MARK = b"  1\x1b[5m*"  # game 1's number and the caller's-turn mark


class LiveMenu(unittest.TestCase):
    def setUp(self):
        self.directory = doorkit.game_directory(CONFIG, prefix="qrvl-e2e-live-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        # Game 1: Alice against Bob, Alice to move.
        (self.directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([doorkit.game_record(ALICE, BOB)]))

    def call(self, node, name):
        """A caller at the menu prompt of the given node, its field drawn."""
        call = doorkit.SocketCall(self.directory, [f"node{node}/DOOR32.SYS", str(node)],
                                  drop=f"node{node}/DOOR32.SYS", log=self.directory / f"node{node}.log",
                                  env=doorkit.pinned_clock(), name=name, bbs="Live BBS")
        self.addCleanup(call.sock.close)
        self.addCleanup(lambda: call.process.poll() is None and call.process.kill())
        call.to_menu()
        return call

    def turn(self):
        return (self.directory / "GAMEINFO.QRV").read_bytes()[doorkit.RECORD + 73]

    def alice_plays_her_turn(self, alice):
        """Alice opens game 1 and moves on the three boards; gives the moment
        her turn is on disk."""
        alice.type(b"1\r")
        for _ in range(3):
            alice.wait_for("Select: ")
            alice.type(b"A1\r")
        deadline = time.monotonic() + doorkit.WAIT
        while self.turn() != 2:
            self.assertLess(time.monotonic(), deadline, "Alice's turn never reached the game file")
            time.sleep(0.01)
        return time.monotonic()

    @staticmethod
    def quiet(call):
        """What the line brings for a while after what was last waited for."""
        start = call.mark
        call.pump(QUIET_SECONDS)
        call.mark = len(call.data)
        return bytes(call.data[start:])

    @staticmethod
    def default(call):
        row = call.row(22)
        return row[row.rindex("[") + 1:row.rindex("]")]

    def test_a_turn_played_on_another_node_reaches_the_menu(self):
        bob = self.call(2, BOB)
        self.assertEqual(self.default(bob), "Q")
        self.assertIn(ALICE, bob.row(6)[51:])  # waiting on Alice
        alice = self.call(1, ALICE)
        written = self.alice_plays_her_turn(alice)

        bob.wait_until("Bob's row marked and the default game 1",
                       lambda: bob.data.find(BLINKING_MARK, bob.mark) >= 0 and self.default(bob) == "1"
                       and bob.data.endswith(doorkit.MENU_FIELD), FOLLOW_SECONDS)
        self.assertLess(time.monotonic() - written, FOLLOW_SECONDS)
        self.assertIn(BOB, bob.row(6)[51:])
        field = bob.row(22).index("\u2591")
        self.assertEqual((bob.screen.cursor.y, bob.screen.cursor.x), (21, field), "back at the prompt's field")

        # Alice's own write brings her menu back in full, and nothing after it.
        alice.wait_for("Select (Q/m/r/!):")
        alice.type(b"\r")
        alice.wait_for(")uit [")
        alice.wait_for(doorkit.MENU_FIELD)
        self.assertEqual(self.quiet(alice), b"", "the node's own write redrew its menu")

        bob.mark = len(bob.data)
        bob.type(b"\r")  # the default: game 1, now Bob's turn
        bob.wait_for("Select: ")

    def test_a_half_typed_answer_holds_the_update_until_it_is_given(self):
        bob = self.call(2, BOB)
        bob.type(b"1")
        bob.wait_for(b"1")
        alice = self.call(1, ALICE)
        self.alice_plays_her_turn(alice)

        self.assertEqual(self.quiet(bob), b"", "the menu changed under the typed 1")
        self.assertEqual(self.default(bob), "Q")
        bob.type(b"\r")  # game 1, taken as the file now has it: Bob's turn
        bob.wait_for("Select: ")


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
