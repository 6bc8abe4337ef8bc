#!/usr/bin/python3
"""The Debian package, as scripts/make-deb builds it for this machine: its
control fields and file list, lintian without an error, and the packaged
door run from the package's files: --version, /SETUP of a new game directory
for another user, and a local call through the packaged wrapper to the menu
and out. With CI=true (a throwaway machine) the package is also installed
with dpkg, tried the same way from /usr/games, and purged, leaving nothing.

The package build reuses build-deb-<arch>/ of the tree, so a second run
compiles only what changed.

Usage: test_deb.py <path to qrvl> <data directory> [unittest options]
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402

TOP = pathlib.Path(__file__).resolve().parents[2]
DEB = None      # the package under test, made once for the module
ROOT = None     # its files, unpacked
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
NOBODY = 65534  # the BBS's user in these tests
CONFIG = "Package Test BBS\nsysop person\nTOPTEN.TXT\nTOPTEN.ANS\n60\n3\nN\n"


def setUpModule():
    global DEB, ROOT
    build = subprocess.run([str(TOP / "scripts" / "make-deb")], capture_output=True, text=True, timeout=1500)
    if build.returncode != 0:
        raise AssertionError("make-deb failed:\n" + build.stdout[-3000:] + build.stderr[-3000:])
    DEB = build.stdout.strip().splitlines()[-1]
    ROOT = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-deb-root-"))
    subprocess.run(["dpkg-deb", "-x", DEB, str(ROOT)], check=True)


def tearDownModule():
    if ROOT is not None:
        shutil.rmtree(ROOT, ignore_errors=True)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=doorkit.WAIT * 3, **kwargs)


class Contents(unittest.TestCase):
    def test_name_and_path(self):
        self.assertEqual(os.path.basename(DEB), "quorvale_1.10_%s.deb" % ARCH)
        self.assertTrue(os.path.isfile(DEB))

    def test_control_fields(self):
        fields = {}
        for name in ("Package", "Version", "Architecture", "Section", "Priority", "Maintainer", "Depends",
                     "Description"):
            fields[name] = run(["dpkg-deb", "-f", DEB, name]).stdout.strip()
        self.assertEqual(fields["Package"], "quorvale")
        self.assertEqual(fields["Version"], "1.10")
        self.assertEqual(fields["Architecture"], ARCH)
        self.assertEqual(fields["Section"], "games")
        self.assertEqual(fields["Priority"], "optional")
        self.assertRegex(fields["Maintainer"], r"^[^<]+ <[^@>]+@[^>]+>$")
        self.assertTrue(fields["Description"].startswith("multi-node BBS door game"), fields["Description"])
        # The libraries the door links, as dpkg-shlibdeps found them.
        depends = {re.split(r"[ (]", d.strip())[0] for d in fields["Depends"].split(",")}
        for library in ("libc6", "libncursesw6", "libtinfo6", "libtelnet2", "libstdc++6"):
            self.assertIn(library, depends, fields["Depends"])

    def test_file_list(self):
        listing = run(["dpkg-deb", "-c", DEB]).stdout.splitlines()
        entries = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path.split(" -> ")[0].lstrip(".")] = (mode, owner)
        files = {path for path, (mode, _) in entries.items() if not mode.startswith("d")}
        self.assertTrue(all(owner == "root/root" for _, owner in entries.values()), "every file is root's")
        self.assertTrue(all(path.startswith("/usr/") or path == "/" or path == "/usr/" for path in entries),
                        sorted(entries))
        for program in ("/usr/games/qrvl", "/usr/games/qrvl-door"):
            self.assertEqual(entries[program][0], "-rwxr-xr-x", program)
        samples = sorted(p.name for p in pathlib.Path(doorkit.DATA_DIR).iterdir() if p.is_file())
        self.assertEqual(sorted(p[len("/usr/share/quorvale/data/"):] for p in files
                                if p.startswith("/usr/share/quorvale/")), samples)
        doc = "/usr/share/doc/quorvale/"
        wanted = ["/usr/share/man/man6/qrvl.6.gz", doc + "copyright", doc + "changelog.gz", doc + "README.md",
                  doc + "examples/logrotate.qrvl-door", doc + "bbs/README.md", doc + "bbs/generic.md",
                  doc + "bbs/enigma.md", doc + "bbs/synchronet/install-xtrn.ini"]
        for path in wanted:
            self.assertTrue(path in files or path + ".gz" in files, path)
        self.assertEqual(sorted(p for p in files if not p.startswith(("/usr/share/quorvale/", doc))),
                         ["/usr/games/qrvl", "/usr/games/qrvl-door", "/usr/share/man/man6/qrvl-door.6.gz",
                          "/usr/share/man/man6/qrvl.6.gz"])

    def test_lintian_finds_no_error(self):
        result = run(["lintian", "--display-info", DEB])
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # What lintian says short of an error, for the log.
        sys.stderr.write("lintian: " + (result.stdout.strip() or "nothing to say") + "\n")


def try_door(test, games_dir):
    """The door of a package, from the games directory given: its version,
    a game directory made for uid 65534 with /SETUP, and a local call through
    its wrapper to the menu and out."""
    qrvl = games_dir / "qrvl"
    version = run([str(qrvl), "--version"], stdin=subprocess.DEVNULL)
    test.assertEqual(version.returncode, 0, version.stderr)
    test.assertEqual(version.stdout, "Quorvale Version 1.10\n")

    work = pathlib.Path(tempfile.mkdtemp(prefix="qrvl-deb-"))
    test.addCleanup(shutil.rmtree, work, True)
    game = work / "game"
    # Only root may give files away.
    owner = NOBODY if os.geteuid() == 0 else os.geteuid()
    setup = run([str(qrvl), "/SETUP:%s" % game, "/OWNER:%d" % owner], stdin=subprocess.DEVNULL)
    test.assertEqual(setup.returncode, 0, setup.stdout + setup.stderr)
    test.assertIn("Next: ", setup.stdout)
    test.assertEqual(game.stat().st_uid, owner)
    for sample in pathlib.Path(doorkit.DATA_DIR).iterdir():
        copy = game / sample.name
        test.assertEqual(copy.read_bytes(), sample.read_bytes(), sample.name)
        test.assertEqual(copy.stat().st_uid, owner, sample.name)
    (game / "QRVL.CFG").write_text(CONFIG)

    door = doorkit.PtyDoor(["/L"], game, qrvl=str(games_dir / "qrvl-door"),
                           env=dict(os.environ, QRVL_GAME_DIR=str(game)))
    test.addCleanup(door.close)
    door.wait_for_text("What is your name: ")
    door.send("Ada Tester\r")
    door.wait_for_text("Do you wish ANSI graphics? (Y/n) ")
    door.send("Y\r")
    door.wait_for_text("Do you wish ANSI color? (Y/n): ")
    door.send("\r")
    door.wait_for_text("Press Any Key to Continue: ")
    door.send(" ")
    door.wait_for_text("(Q)uit [Q]: ")
    test.assertTrue(door.row(1).startswith(" Quorvale Version 1.10"), door.dump())
    door.send("Q\r")
    door.wait_for_text("Now returning you to Package Test BBS...")
    door.send(" ")
    test.assertEqual(door.exit_status(), 0)
    test.assertIn("qrvl-door: /L", (game / "qrvl-door.log").read_text())


class PackagedDoor(unittest.TestCase):
    def test_from_the_package_files(self):
        try_door(self, ROOT / "usr" / "games")


@unittest.skipUnless(os.environ.get("CI") == "true", "installs the package: only on a throwaway machine (CI=true)")
class Installed(unittest.TestCase):
    def test_installs_runs_and_purges_cleanly(self):
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        install = run(sudo + ["dpkg", "-i", DEB])
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        installed = run(["dpkg", "-L", "quorvale"]).stdout.split()
        ours = [p for p in installed if "quorvale" in p or os.path.basename(p).startswith("qrvl")]
        self.assertIn("/usr/games/qrvl", ours)
        self.assertIn("/usr/share/man/man6/qrvl.6.gz", ours)
        try_door(self, pathlib.Path("/usr/games"))

        purge = run(sudo + ["dpkg", "--purge", "quorvale"])
        self.assertEqual(purge.returncode, 0, purge.stdout + purge.stderr)
        self.assertEqual([p for p in ours if os.path.lexists(p)], [], "left behind")
        self.assertNotIn("quorvale", run(["dpkg-query", "-W", "-f=${Status}", "quorvale"]).stdout.replace(
            "not-installed", ""))


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
