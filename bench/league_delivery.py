#!/usr/bin/python3
"""League mail over real binkd on loopback: the time from a packet posted on
BETA (written and attached in the BSO outbound) to its arrival whole in
ALPHA's protected inbound, with binkd rescanning its outbound every second.
Three boards as in the end-to-end rig (tests/e2e/leaguerig.py). Prints the
median and the spread; passes or fails nothing.

Usage: league_delivery.py [--posts N] --tool <path to qrvl_league_tool>
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import leaguerig  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--posts", type=int, default=10)
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    data_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    rig = leaguerig.LeagueRig(data_dir)
    alpha, beta = rig.boards["ALPHA"], rig.boards["BETA"]
    times = []
    try:
        rig.start()
        for n in range(args.posts):
            before = set(alpha.inbound.iterdir())
            start = time.monotonic()
            subprocess.run([args.tool, "post", str(beta.game_dir), f"turn {n}"], check=True)
            rig.wait_for(lambda: len(set(alpha.inbound.iterdir()) - before) == 1, 120, "the packet")
            times.append(time.monotonic() - start)
            time.sleep(0.5)
    finally:
        rig.stop()
        rig.remove()
    print(f"league packet BETA -> ALPHA over binkd on loopback (rescan 1 s): median {statistics.median(times):.2f} s, "
          f"min {min(times):.2f} s, max {max(times):.2f} s, {len(times)} posts")


if __name__ == "__main__":
    main()
