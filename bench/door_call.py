"""Shared by the benchmarks that drive the door as a remote caller: a game
directory, and the door started on a DOOR32.SYS telnet socket with a caller
on the other end, from the kit of the end-to-end tests (tests/e2e/doorkit.py);
and the figures' medians and percentiles."""

import contextlib
import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import doorkit  # noqa: E402

CONFIG = "Benchmark BBS\r\nSysop\r\nTOPTEN.TXT\r\nTOPTEN.ANS\r\n60\r\n3\r\nN\r\n"
CALLER = dict(name="Bench Caller", alias="Bencher", bbs="Benchmark BBS")


def game_directory(prefix):
    return doorkit.game_directory(CONFIG, prefix=prefix, data_dir=ROOT / "data")


# The menu prompt's empty field as a UTF-8 caller gets it.
UTF8_MENU_FIELD = "\u2591\u2591\u2591\b\b\b".encode("utf-8")


@contextlib.contextmanager
def socket_call(qrvl, directory, args=("DOOR32.SYS",), utf8=False):
    """The door on a socket in the game directory, the caller (on a UTF-8
    terminal with utf8) at the menu prompt; no terminal renders what it is
    sent, so the figures are the door's. The call is hung up and the
    directory removed afterwards."""
    args = (*args, "/UTF8") if utf8 else tuple(args)
    call = doorkit.SocketCall(directory, args, qrvl=qrvl, render=False, **CALLER)
    try:
        call.to_menu(enter=b"\r\x00", field=UTF8_MENU_FIELD if utf8 else doorkit.MENU_FIELD)
        call.settle()
        yield call
    finally:
        try:
            call.hang_up()
        finally:
            shutil.rmtree(directory, ignore_errors=True)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]
