#!/usr/bin/python3
"""League mail with real binkd: three boards on this machine, three binkd on
loopback ports with a session password for each pair. A packet posted on a
board arrives in the other two boards' inbounds whole and is accepted there;
the sender's outbound is emptied by the mailer ('^'); `qrvl /TOSS` refuses a
forged packet into bad/ with its line and leaves the game files as they were.

Usage: test_league_mail.py <path to qrvl> <data directory> [unittest options]
(the mail tool qrvl_league_tool is found beside qrvl's build, or in
QRVL_LEAGUE_TOOL).
"""

import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402
import leaguerig  # noqa: E402

DELIVERY_WAIT = 60  # seconds; binkd rescans its outbound every second here


def league_tool():
    return os.environ.get("QRVL_LEAGUE_TOOL") or str(pathlib.Path(doorkit.QRVL).parent / "tests/e2e/qrvl_league_tool")


def packets_in(folder):
    return sorted(p for p in folder.iterdir() if p.suffix.lower() == ".qlg") if folder.exists() else []


class LeagueMailOverBinkd(unittest.TestCase):
    def setUp(self):
        self.rig = leaguerig.LeagueRig(doorkit.DATA_DIR)
        self.addCleanup(self.rig.remove)

    def run_tool(self, *args):
        result = subprocess.run([league_tool(), *map(str, args)], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def toss(self, board):
        return subprocess.run([doorkit.QRVL, "/TOSS"], cwd=board.game_dir, capture_output=True, text=True,
                              timeout=60)

    def test_posted_packets_reach_every_other_board_and_forgeries_go_to_bad(self):
        alpha, beta, gamma = (self.rig.boards[t] for t in ("ALPHA", "BETA", "GAMMA"))
        self.run_tool("post", alpha.game_dir, "alpha's first turn")
        self.run_tool("post", beta.game_dir, "beta's answer")
        sent = {p.name: p.read_bytes() for p in alpha.outbound.rglob("*.qlg")}
        self.assertEqual(len(sent), 2)
        flows = sorted(p.name for p in alpha.outbound.glob("*.flo"))
        self.assertEqual(flows, ["000100c8.flo", "0001012c.flo"])

        self.rig.start()
        self.addCleanup(self.rig.stop)
        try:
            self.rig.wait_for(lambda: len(packets_in(beta.inbound)) == 1 and len(packets_in(gamma.inbound)) == 2
                              and len(packets_in(alpha.inbound)) == 1, DELIVERY_WAIT, "the packets to arrive")
            # The mailer deleted what it sent ('^') and the flow files with it.
            self.rig.wait_for(lambda: not list(alpha.outbound.rglob("*.qlg")) and not list(alpha.outbound.glob("*.flo")),
                              DELIVERY_WAIT, "ALPHA's outbound to empty")
        except AssertionError:
            self.fail(self.rig.logs())
        self.rig.stop()

        arrived = packets_in(beta.inbound)[0]
        self.assertEqual(arrived.read_bytes(), sent[arrived.name])
        self.assertEqual(self.run_tool("gather", beta.game_dir).splitlines()[0].split(" ", 3)[::3],
                         ["accepted", "alpha's first turn"])
        gathered = self.run_tool("gather", gamma.game_dir).splitlines()
        self.assertEqual([line.split(" ")[1] for line in gathered], ["ALPHA", "BETA"])
        self.assertTrue(gathered[0].endswith("alpha's first turn") and gathered[1].endswith("beta's answer"))

        # A copy of the packet with one byte changed, and one from a stranger's board.
        forged = bytearray(arrived.read_bytes())
        forged[130] ^= 1
        (beta.inbound / "0f0f0f0f.qlg").write_bytes(bytes(forged))
        (beta.inbound / "00000bad.qlg").write_bytes(b"not a packet at all")
        games = {name: (beta.game_dir / name).read_bytes()
                 for name in os.listdir(beta.game_dir) if (beta.game_dir / name).is_file()}
        result = self.toss(beta)
        self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
        lines = result.stdout.splitlines()
        self.assertTrue(any(line.startswith("Refused league packet 0f0f0f0f.qlg: wrong HMAC") and
                            line.endswith(f"moved to {beta.bad}/0f0f0f0f.qlg.") for line in lines), result.stdout)
        self.assertTrue(any(line.startswith("Refused league packet 00000bad.qlg: cut short") for line in lines),
                        result.stdout)
        self.assertEqual(sorted(p.name for p in beta.bad.iterdir()), ["00000bad.qlg", "0f0f0f0f.qlg"])
        self.assertEqual((beta.bad / "0f0f0f0f.qlg").read_bytes(), bytes(forged))
        self.assertNotIn(self.rig.secret, result.stdout + result.stderr)
        for name, before in games.items():
            self.assertEqual((beta.game_dir / name).read_bytes(), before, name)

    def test_the_mailer_runs_toss_after_receiving(self):
        rig = leaguerig.LeagueRig(doorkit.DATA_DIR, qrvl=doorkit.QRVL)
        self.addCleanup(rig.remove)
        beta = rig.boards["BETA"]
        self.run_tool("post", rig.boards["ALPHA"].game_dir, "a turn")
        rig.start()
        self.addCleanup(rig.stop)
        try:
            rig.wait_for(lambda: beta.toss_log.exists() and "Tossed" in beta.toss_log.read_text(),
                         DELIVERY_WAIT, "BETA's mailer to run /TOSS")
        except AssertionError:
            self.fail(rig.logs())
        self.assertNotIn("Refused", beta.toss_log.read_text())

    def test_toss_refuses_bad_settings_with_the_key_named(self):
        board = self.rig.boards["ALPHA"]
        settings = board.game_dir / "QRVLNET.CFG"
        settings.write_text(settings.read_text().replace("tag = ALPHA", "tag = AL/PHA"))
        result = self.toss(board)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Bad data in QRVLNET.CFG: [this] tag.", result.stderr)
        settings.unlink()
        result = self.toss(board)
        self.assertEqual(result.returncode, 1)
        self.assertIn("No league here", result.stderr)


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
