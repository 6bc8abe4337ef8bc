#!/usr/bin/python3
"""Lays out a game directory of a season in progress for the picture of the
standings page: scores and games with the names callers really choose,
accents and markup among them.

Usage: standings_game_directory.py <data directory> <game directory>
"""

import pathlib
import shutil
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import doorkit  # noqa: E402

CONFIG = "The Shifting Board\r\nSysop\r\nQRVLTOP.TXT\r\nQRVLTOP.ANS\r\n60\r\n5\r\nN\r\n"

SCORES = [
    ("Ann Lee", 14, "02/03/2024"),
    ("Jos\u00e9 B\u00e4r", 11, "02/05/2024"),
    ("Bob <b>Bold</b> Smith", 9, "02/11/2024"),
    ("Dee \"Ace\" Ray", 7, "02/14/2024"),
    ("Cy Young", 6, "02/20/2024"),
    ("Ren\u00e9e \u00c7elik", 4, "02/21/2024"),
    ("Back\\Slash", 2, "03/01/2024"),
]


def main():
    data, directory = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    directory.mkdir(parents=True, exist_ok=True)
    for item in data.iterdir():
        if item.is_file() and item.name.upper() != "QRVL.CFG":
            shutil.copy(item, directory / item.name)
    (directory / "QRVL.CFG").write_bytes(CONFIG.encode("cp437"))
    lines = []
    for name, points, date in SCORES:
        lines += [name, str(points), date]
    (directory / "SCOREDAT.QRV").write_bytes(("\r\n".join(lines + ["---"]) + "\r\n").encode("cp437"))
    (directory / "GAMEINFO.QRV").write_bytes(doorkit.game_file([
        doorkit.game_record("Ann Lee", "Jos\u00e9 B\u00e4r", turn=2, move_number=5, style=2, last_played="03/06/2024"),
        doorkit.game_record("Cy Young", "Waiting", turn=2, move_number=1, style=4, last_played="03/05/2024"),
        doorkit.game_record("Bob <b>Bold</b> Smith", "Dee \"Ace\" Ray", turn=1, move_number=3, style=3,
                            last_played="03/07/2024"),
        doorkit.game_record("Ann Lee", "Cy Young", status=1),
        doorkit.game_record("Ren\u00e9e \u00c7elik", "Ann Lee", turn=2, move_number=2, style=1,
                            last_played="03/04/2024"),
    ]))


if __name__ == "__main__":
    main()
