#!/usr/bin/python3
"""Output pacing on a serial line: the door on a pseudo-terminal given as its
COM port at 2400 bits per second, a caller who reads the title screen, the
menu, the instructions and the exit screen, and the characters that arrive in
each second of the clock. Prints figures; passes or fails nothing.

Usage: bench/pacing.py [--qrvl PATH] [--bps N]
"""

import argparse
import collections
import os
import select
import shutil
import subprocess
import sys
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_call import ROOT, doorkit  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qrvl", default=str(ROOT / "build" / "qrvl"))
    parser.add_argument("--bps", type=int, default=2400)
    args = parser.parse_args()

    directory = doorkit.game_directory(prefix="qrvl-pacing-", data_dir=ROOT / "data")
    # Long enough instructions to keep the line busy for several seconds.
    (directory / "instruct.qrv").write_bytes(
        b"".join(b"Line %02d of a long text that keeps a slow line busy for a while.\r\n" % i for i in range(20)))
    (directory / "DOOR.SYS").write_bytes(doorkit.door_sys("COM1:", "PACING CALLER", speed=args.bps))
    master, slave = os.openpty()
    tty.setraw(master)
    process = subprocess.Popen([args.qrvl, "DOOR.SYS", f"/DEVICE:{os.ttyname(slave)}"], cwd=directory,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    per_second = collections.Counter()
    received = bytearray()
    script = [(b"(Y/n): ", b"\r"), (b"Continue: ", b" "), (b"]: ", b"i\r"), (b"Continue: ", b" "), (b"]: ", b"q\r"), (b"Continue: ", b" ")]
    step = 0
    mark = 0
    deadline = time.time() + 120
    while time.time() < deadline and process.poll() is None:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            per_second[int(time.time())] += len(data)
            received += data
        if step < len(script):
            found = received.find(script[step][0], mark)
            if found >= 0:
                mark = found + len(script[step][0])
                os.write(master, script[step][1])
                step += 1
    if process.poll() is None:
        print("script stopped at step", step, "; last bytes:", bytes(received[-200:]))
        process.kill()
    process.wait(timeout=30)
    os.close(master)
    os.close(slave)
    shutil.rmtree(directory, ignore_errors=True)
    busy = [count for _, count in sorted(per_second.items())]
    limit = args.bps / 10
    print(f"paced line at {args.bps} bits per second (limit {limit:.0f} characters a second, 1 over it allowed):")
    print(f"  {len(received)} characters over {len(busy)} clock seconds; "
          f"most in one second: {max(busy) if busy else 0}")
    print(f"  per second: {busy}")


if __name__ == "__main__":
    main()
