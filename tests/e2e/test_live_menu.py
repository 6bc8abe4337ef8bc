#!/usr/bin/python3
"""The menu follows the game file: two callers on two nodes, each a door
process on its own DOOR32.SYS socket, share one game directory. Bob waits at
the menu while Alice plays her turn in their game on the other node, or while
a writer changes the game file a hundred times a second.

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
WRITER_SECONDS = 3.0  # how long the busy writer writes
WRITER_EVERY = 0.01   # a hundred changes a second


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

    def write_slot(self, slot, record):
        """A slot written in place as a node writes it: opened, written, closed."""
        game = os.open(self.directory / "GAMEINFO.QRV", os.O_WRONLY)
        try:
            os.pwrite(game, record, doorkit.RECORD * slot)
        finally:
            os.close(game)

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

    def test_a_writer_at_a_hundred_changes_a_second_is_followed_row_by_row(self):
        """Game 1 of twenty is rewritten a hundred times a second, each time
        with a new name for Alice and the turn passed on: the menu follows a
        few times a second with only that row and the default, ends showing
        the last write, and then looks as a fresh draw of the menu does."""
        others = doorkit.game_record("Carl Cole", "Dina Dale")
        (self.directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([doorkit.game_record(ALICE, BOB)] +
                                                                        [others] * 19))
        bob = self.call(2, BOB)
        bob.settle()
        start = len(bob.data)
        writes, next_write = 0, time.monotonic()
        end = next_write + WRITER_SECONDS
        while time.monotonic() < end:
            if time.monotonic() >= next_write:
                writes += 1
                self.write_slot(1, doorkit.game_record("Alice %04d" % writes, BOB, turn=2 - writes % 2))
                next_write += WRITER_EVERY
            bob.read_some(max(0.0, next_write - time.monotonic()))
        bob.pump(1.0)  # the last write reaches the menu within the menu's gap

        updates = bytes(bob.data[start:]).split(doorkit.MENU_FIELD)
        self.assertEqual(updates[-1], b"", "the last update ends with the field")
        updates = updates[:-1]
        self.assertGreaterEqual(len(updates), 3, "the menu did not follow the writes")
        self.assertLessEqual(len(updates), WRITER_SECONDS * 4 + 2,
                             "%d updates for %d writes: not a few a second" % (len(updates), writes))
        for update in updates:
            self.assertIn(b"\x1b[6;1H", update)
            for row in [1, *range(7, 20)]:
                self.assertNotIn(b"\x1b[%d;1H" % row, update, "only game 1's row changed")
            self.assertLess(len(update), 200)
        self.assertIn("Alice %04d" % writes, bob.row(6), "the last write is on the menu")

        followed = [bob.row(n) for n in range(1, 23)], (bob.screen.cursor.y, bob.screen.cursor.x)
        for _ in range(2):  # graphics off and on again: the menu drawn afresh
            bob.mark = len(bob.data)
            bob.type(b"g\r")
            bob.wait_for(")uit [")
            bob.wait_for(doorkit.MENU_FIELD)
        self.assertEqual(followed, ([bob.row(n) for n in range(1, 23)], (bob.screen.cursor.y, bob.screen.cursor.x)))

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
