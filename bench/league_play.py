#!/usr/bin/python3
"""League play over real binkd on loopback, with the real door on three
boards (the end-to-end rig, tests/e2e/leaguerig.py; binkd rescans its
outbound every second and runs `qrvl /TOSS` after each session that brought
packets). Prints figures; passes or fails nothing.

- turn to menu: Ann started N games on ALPHA and waits at ALPHA's menu; Bob,
  on BETA, joins each game and plays his turn. Timed from Bob's turn saved
  (the door asks what next once it has saved it) to the game's row on Ann's
  menu showing Bob: BETA's mailer sends the proposal, ALPHA's tosses and
  decides, Ann's menu follows the game file. Median, least and most.
- packet bytes per turn: the league packets binkd sent for each of those
  turns (from the mailers' logs): BETA's proposal to each member, ALPHA's
  decision to each member, and all of them together.
- /TOSS of 1,000 events: `qrvl /TOSS` on ALPHA, its inbound holding 1,000
  decisions of games homed on BETA (real packets, made by BETA's mail
  layer), as 1,000 packets of one event and as 10 packets of 100 (the most
  that fit the 60 KiB of a packet is about 160); the process's whole run,
  median of the runs.

Usage: league_play.py --qrvl <path to qrvl> --tool <path to qrvl_league_tool>
                      [--games N] [--runs N]
"""

import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import doorkit  # noqa: E402
import leaguerig  # noqa: E402

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
SENT = re.compile(r"sent: (\S+\.qlg) \((\d+),")


def caller(board, name, node):
    drop = f"node{node}/DOOR32.SYS"
    call = doorkit.SocketCall(board.game_dir, [drop, str(node)], drop=drop, name=name)
    call.to_menu()
    call.mark = call.text.rfind(")uit [")
    return call


def answer(call, expect, send=None):
    call.wait_for(expect)
    if send is not None:
        call.type(send.encode("cp437"))


def hang_up(call):
    answer(call, ")uit [", "Q\r")
    answer(call, "Press Any Key to Continue: ", " ")
    doorkit.wait_for_exit(call.process)
    call.sock.close()


def sent_packets(board, start):
    """Sizes of the league packets a board's binkd sent since the log offset,
    and the new offset."""
    text = board.log.read_text() if board.log.exists() else ""
    return [int(m.group(2)) for m in SENT.finditer(text[start:])], len(text)


def turn_to_menu(games):
    rig = leaguerig.LeagueRig(DATA_DIR, qrvl=doorkit.QRVL)
    alpha, beta = rig.boards["ALPHA"], rig.boards["BETA"]
    times, proposals, decisions, totals = [], [], [], []
    # Every caller may have as many open games as the run needs.
    for board in rig.boards.values():
        settings = board.game_dir / "QRVL.CFG"
        text = settings.read_bytes()
        if b"\r\n60\r\n5\r\n" not in text:
            sys.exit("QRVL.CFG of data/ no longer has the lines this benchmark changes")
        settings.write_bytes(text.replace(b"\r\n60\r\n5\r\n", b"\r\n60\r\n%d\r\n" % games, 1))
    try:
        rig.start()
        ann = caller(alpha, "Ann Lee", 1)
        for _ in range(games):
            answer(ann, ")uit [", "S\r")
            answer(ann, "(1, 2, 3, or 4) [", "1\r")
            for _ in range(3):
                answer(ann, "Select: ", "A1\r")
            answer(ann, "Select (Q/m/r/!):", "\r")
        hang_up(ann)
        games_on = lambda board: (board.game_dir / "LEAGUE.QRV").exists() and \
            (board.game_dir / "LEAGUE.QRV").read_text().count("\ngame ") == games  # noqa: E731
        rig.wait_for(lambda: all(games_on(b) for b in rig.boards.values()), 120, "the games to reach every board")
        time.sleep(2)  # the last sessions' tosses end

        ann = caller(alpha, "Ann Lee", 1)
        bob = caller(beta, "Bob Baker", 1)
        offsets = {b.tag: sent_packets(b, 0)[1] for b in rig.boards.values()}
        for game in range(1, games + 1):
            answer(bob, ")uit [", f"{game}\r")
            answer(bob, "join this game? (y/N): ", "y\r")
            for _ in range(3):
                answer(bob, "Select: ", "B1\r")
            saved = bob.wait_for("Select (Q/m/r/!):")
            row = 5 + game
            ann.wait_until(f"Bob on row {row} of Ann's menu", lambda: "Bob Baker@BETA" in ann.row(row), 120)
            times.append(time.perf_counter() - saved)
            bob.type(b"\r")
            # Every board has the decision before the next turn; then the
            # packets of this turn are all in the logs.
            rig.wait_for(lambda: all(f" {game} 1:1/100 " in (b.game_dir / "LEAGUE.QRV").read_text() and
                                     (b.game_dir / "GAMEINFO.QRV").read_bytes()[176 * game + 32:176 * game + 35] == b"Bob"
                                     for b in rig.boards.values()), 120, "the turn to reach every board")
            time.sleep(1.5)
            sizes = {}
            for board in rig.boards.values():
                sizes[board.tag], offsets[board.tag] = sent_packets(board, offsets[board.tag])
            proposals += sizes["BETA"]
            decisions += sizes["ALPHA"]
            totals.append(sum(sum(s) for s in sizes.values()))
        hang_up(bob)
        hang_up(ann)
    finally:
        rig.stop()
        rig.remove()
    print(f"league turn saved on BETA to ALPHA's menu showing it, binkd on loopback (rescan 1 s): median "
          f"{statistics.median(times):.2f} s, least {min(times):.2f} s, most {max(times):.2f} s, {len(times)} turns")
    print(f"league packet bytes per turn: BETA's proposal {statistics.median(proposals):.0f} a member, ALPHA's "
          f"decision {statistics.median(decisions):.0f} a member; {statistics.median(totals):.0f} sent in all "
          f"(medians of {len(totals)} turns, {len(proposals)} and {len(decisions)} packets)")


def decision_line(serial, version):
    record = doorkit.game_record(f"Player {serial}@BETA", f"Rival {serial}@ALPHA", turn=1 + version % 2,
                                 move_number=version % 250)
    return f"D 1:1/200 {serial} {version} - 0 {record.hex()} 0"


def toss_thousand(tool, runs, events=1000, games=100):
    lines = [decision_line(1 + i % games, 1 + i // games) for i in range(events)]
    results = []
    for per_packet in (1, 100):
        payloads = ["QRVL-EVENTS 1\n" + "".join(line + "\n" for line in lines[i:i + per_packet])
                    for i in range(0, events, per_packet)]
        rig = leaguerig.LeagueRig(DATA_DIR)
        alpha, beta = rig.boards["ALPHA"], rig.boards["BETA"]
        try:
            # Posted to ALPHA alone: BETA's settings without GAMMA.
            settings = beta.game_dir / "QRVLNET.CFG"
            settings.write_text(settings.read_text().split("[member 1:1/300]")[0])
            posted = subprocess.run([tool, "post", str(beta.game_dir), *payloads], capture_output=True, text=True)
            if posted.returncode != 0:
                sys.exit("the packets were not posted: " + posted.stderr[:500])
            packets = pathlib.Path(rig.root / "packets")
            packets.mkdir()
            for flow in beta.outbound.glob("*.flo"):
                if flow.name == "00010064.flo":  # ALPHA's, 1:1/100
                    for line in flow.read_text().splitlines():
                        shutil.copy(line.lstrip("^"), packets)
            times = []
            for _ in range(runs):
                for name in ("GAMEINFO.QRV", "LEAGUE.QRV", "LEAGUESC.QRV", "LEAGUE.ASC", "LEAGUE.ANS"):
                    (alpha.game_dir / name).unlink(missing_ok=True)
                for packet in packets.iterdir():
                    shutil.copy(packet, alpha.inbound)
                start = time.perf_counter()
                result = subprocess.run([doorkit.QRVL, "/TOSS"], cwd=alpha.game_dir, capture_output=True, text=True)
                times.append(time.perf_counter() - start)
                if result.returncode != 0 or f"Tossed {len(payloads)} " not in result.stdout:
                    sys.exit("the toss failed: " + result.stdout + result.stderr)
            results.append((per_packet, len(payloads), statistics.median(times)))
        finally:
            rig.remove()
    for per_packet, count, median in results:
        print(f"/TOSS of {events} league events, {count} packets of {per_packet}: median {median * 1000:.0f} ms "
              f"of {runs} runs ({median * 1e6 / events:.0f} us an event)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qrvl", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--games", type=int, default=10, choices=range(1, 15))  # one page of the menu
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    doorkit.QRVL, doorkit.DATA_DIR = os.path.abspath(args.qrvl), os.path.abspath(DATA_DIR)
    turn_to_menu(args.games)
    toss_thousand(os.path.abspath(args.tool), args.runs)


if __name__ == "__main__":
    main()
