#!/usr/bin/python3
"""Many nodes at once on one game directory, each call a real door process
started with a DOOR32.SYS socket. Callers think at the prompts, start games,
join waiting games, play turns, leave messages, look at their games while the
opponent moves, resign now and then, and call again until every game they
started is played out. Every fourth caller has a name of 31 to 34 characters.

Each caller is a small state machine driven by what its screen shows; the game
file only tells it which game number to type. What the callers saw is then
held against the data files:
  - every game started was played to its end, and every slot of GAMEINFO.QRV
    is free again;
  - the points in SCOREDAT.QRV are the points of the results the callers were
    shown (a win 2, a tie 1 each, three scratched boards 1 each, a confirmed
    resignation 1 to the player who resigned);
  - a turn, join, message or resignation that a caller's screen reported as
    saved is what the next caller of that game sees (no write was lost); a
    write the screen reported as not saved counts for nothing;
  - no node took the lock away from another, and every door ended with code 0.
The figures of the run are printed at the end.

Usage: test_stress_nodes.py <path to qrvl> <data directory> [unittest options]

Settings, from the environment:
  QRVL_STRESS_NODES    nodes running at once                        (default 12)
  QRVL_STRESS_SECONDS  seconds of play; new games in the first 2/3  (default 75)
  QRVL_STRESS_DRAIN    most seconds after that for the games still
                       running to be played out                     (default 150)
  QRVL_STRESS_PLAYERS  callers, at most 50 (the score file's size)  (default 2 x nodes)
  QRVL_STRESS_THINK    longest pause at a prompt, in seconds        (default 2.0)
  QRVL_STRESS_SEED     random seed                                  (default: from the clock)
  QRVL_STRESS_KEEP     when set, the game directory is kept and named
The full run, by hand:
  QRVL_STRESS_NODES=20 QRVL_STRESS_SECONDS=300 QRVL_STRESS_DRAIN=300 \\
      python3 tests/e2e/test_stress_nodes.py build/qrvl data
"""

import collections
import os
import random
import re
import select
import shutil
import socket
import subprocess
import sys
import threading
import time
import traceback
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doorkit  # noqa: E402


def setting(name, default):
    value = os.environ.get(name, "").strip()
    return type(default)(value) if value else default


NODES = setting("QRVL_STRESS_NODES", 12)
SECONDS = setting("QRVL_STRESS_SECONDS", 75.0)
DRAIN = setting("QRVL_STRESS_DRAIN", 150.0)
PLAYERS = min(50, setting("QRVL_STRESS_PLAYERS", 2 * NODES))
THINK = setting("QRVL_STRESS_THINK", 2.0)
SEED = setting("QRVL_STRESS_SEED", int(time.time()) % 100000)
KEEP = bool(os.environ.get("QRVL_STRESS_KEEP"))

MAX_GAMES = 3
BBS = "Stress BBS"
CONFIG = f"{BBS}\r\nsysop\r\nTOP.TXT\r\nTOP.ANS\r\n0\r\n{MAX_GAMES}\r\nN\r\n"
WAIT = 60           # seconds for one screen: a node may queue behind all the others for the lock
RECORD = 176
WAITING = "Waiting"
NAME_CAPACITY = 30  # a name in a game slot
PANEL_NAME = 12     # what the play screen shows of each name

# What a caller reacts to, as the door sends it; the earliest in the stream comes first.
EVENTS = [
    ("menu", r"\)uit \["),
    ("color", r"Do you wish ANSI color\? \(Y/n\): "),
    ("style", r"Select shift style \(1, 2, 3, or 4\) \["),
    ("join", r"Do you wish to join this game\? \(y/N\): "),
    ("move", r"Select: "),
    ("post", r"Select \(Q/m/r/!\):"),
    ("resign_q", r"resign from this game\.  Are you sure\? \(y/N\): "),
    ("message_in", r"Message: "),
    ("opp_message", r"Message From Your Opponet"),
    ("won", r"You have won!  The other player will be notified"),
    ("lost", r"Sorry, your opponet has won more of the 3"),
    ("tie", r"Games are a tie\."),
    ("scratched", r"All 3 games are scratched\."),
    ("resigned", r"Your opponet has resigned the game\."),
    ("writing", r"Writing game info\.\.\."),
    ("refused", r"was not saved"),
    ("key", r"Press Any Key to Continue: "),
    ("max", r"You are only allowed \d+ games at one time\."),
    ("full", r"Sorry, all games are currently full\."),
    ("taken", r"There is already a peice at"),
    ("range", r"That piece is out of range\."),
    ("format", r"Use format L#\."),
    ("bye", r"Now returning you to "),
]
EVENT_PATTERN = re.compile("|".join(f"(?P<{kind}>{pattern})" for kind, pattern in EVENTS))
PROMPTS = {"menu", "color", "style", "join", "move", "post", "resign_q", "message_in", "key"}
NOTICES = {"won", "lost", "tie", "scratched", "resigned"}
PLAY_SCREEN = {"opp_message", "join", "move", "post", "key"} | NOTICES
MOVE_ERRORS = {"taken", "range", "format"}

FIRST_NAMES = ["Ada", "Basil", "Cora", "Dmitri", "Edna", "Felix", "Greta", "Hugo", "Ines", "Jasper",
               "Kira", "Lionel", "Mabel", "Nestor", "Olga", "Piet", "Quinn", "Rosa", "Silas", "Tilda",
               "Ulric", "Vera", "Wendel", "Xenia", "Yusuf", "Zelda", "Amos", "Bettina", "Cyrus", "Delia",
               "Elmer", "Flora", "Gideon", "Hester", "Ivo", "Juno", "Kasimir", "Lorna", "Milo", "Nadia",
               "Orson", "Pearl", "Rufus", "Sabine", "Thaddeus", "Una", "Vito", "Wilma", "Yorick", "Zora"]
SURNAMES = ["Stone", "Quill", "Marsh", "Fenwick", "Hollis", "Brandt", "Okafor", "Lindqvist"]
LONG_TAIL = "Featherstonehaugh Wolfgang Abernathy Quimby"


def name_case(text):
    """The door's capitalisation: a letter after a blank upper case, any other lower."""
    out, previous = [], " "
    for c in text:
        out.append(c.upper() if previous == " " else c.lower())
        previous = c
    return "".join(out)


def player_names(count):
    """Names that differ in their first 12 characters, the part the play screen
    shows; every fourth is 31 to 34 characters long."""
    names = []
    for i in range(count):
        first = FIRST_NAMES[i]
        if i % 4 == 3:
            name = (first + " " + LONG_TAIL)[:31 + (i // 4) % 4]
            name = name[:-1] + "x" if name.endswith(" ") else name
        else:
            name = f"{first} {SURNAMES[i % len(SURNAMES)]}"
        assert name == name_case(name) and len(name) <= 34, name
        names.append(name)
    assert len({name[:PANEL_NAME] for name in names}) == len(names)
    return names


class Slot:
    """One 176-byte game record as the file holds it."""

    def __init__(self, number, data):
        def text(offset, capacity):
            return data[offset + 1:offset + 1 + min(data[offset], capacity)].decode("cp437")
        self.number = number
        self.player1 = name_case(text(0, 30))
        self.player2 = name_case(text(31, 30))
        self.last_played = text(62, 10)
        self.turn, self.move_number = data[73], data[74]
        self.cells = bytes(data[75:102])
        self.style, self.status, self.views = data[102], data[103], data[104]
        self.message = text(105, 70)

    @property
    def free(self):
        return self.player1 == WAITING

    @property
    def to_move(self):
        return self.player1 if self.turn == 1 else self.player2

    def __str__(self):
        boards = " ".join("".join(".XO?"[min(c, 3)] for c in self.cells[9 * b:9 * b + 9]) for b in range(3))
        return (f"slot {self.number}: {self.player1!r} v {self.player2!r}, turn {self.turn}, move "
                f"{self.move_number}, style {self.style}, status {self.status}, views {self.views}, last "
                f"{self.last_played!r}, boards {boards}, message {self.message!r}")


def read_slots(directory):
    try:
        data = (directory / "GAMEINFO.QRV").read_bytes()
    except FileNotFoundError:
        return []
    return [Slot(n, data[RECORD * n:RECORD * (n + 1)]) for n in range(1, len(data) // RECORD)]


def open_games(slots, name):
    """The door's count of a caller's games in play."""
    return sum(1 for s in slots if s.status == 0 and
               (s.player1 == name or (s.player2 == name and s.player1 != WAITING)))


def joinable(slot, name):
    """A game waiting for an opponent whose creator has made the first turn."""
    return (not slot.free and slot.player2 == WAITING and slot.player1 != name and slot.status == 0
            and slot.turn == 2)


def read_scores(directory):
    try:
        lines = (directory / "SCOREDAT.QRV").read_bytes().decode("cp437").split("\r\n")
    except FileNotFoundError:
        return {}, []
    scores, doubles = {}, []
    index = 0
    while index + 2 < len(lines) and lines[index] != "---":
        name = lines[index][:NAME_CAPACITY]  # a name longer than a slot's would be a second entry
        if name in scores:
            doubles.append(name)
        scores[name] = scores.get(name, 0) + int(lines[index + 1])
        index += 3
    return scores, doubles


class Game:
    """One game from its creation to its last announcement, as the callers'
    screens told it."""

    def __init__(self, number, slot, creator):
        self.number = number
        self.slot = slot
        self.creator = creator
        self.joiner = None
        self.saved_move = 1      # the move number after the last turn reported saved
        self.message = None      # (receiver, text): what the slot's one message field holds
        self.sent = set()        # every message reported saved
        self.shown = set()       # every message its receiver was shown in the box
        self.resigned_by = None
        self.finished = None     # the notice that freed the slot
        self.history = []

    def describe(self):
        return (f"[game #{self.number} in slot {self.slot}: {self.creator!r} v {self.joiner!r}, saved up to move "
                f"{self.saved_move}; " + "; ".join(self.history[-6:]) + "]")


class Ledger:
    """What the callers saw, shared by the node threads."""

    def __init__(self, directory, names):
        self.directory = directory
        self.names = names
        self.by_prefix = {name[:PANEL_NAME]: name for name in names}
        self.lock = threading.RLock()
        self.registry = {}       # slot -> the game the callers believe is in it
        self.games = []
        self.points = collections.Counter()   # name as a game slot holds it -> points shown
        self.figures = collections.Counter()
        self.problems = []       # (kind, text)
        self.unconfirmed = []    # (game, text, where): shown before its writer's screen reported it saved
        self.busy = {}           # caller on a line -> why they called
        self.futile = collections.Counter()   # (caller, slot) -> visits in a row in which nothing happened
        self.active = 0
        self.most_active = 0
        self.start = time.time()
        self.creating_until = self.start + SECONDS * 2 / 3
        self.playing_until = self.start + SECONDS
        self.stop = False

    def problem(self, kind, text):
        with self.lock:
            self.problems.append((kind, f"{time.time() - self.start:6.1f}s {text}"))

    def count(self, figure):
        with self.lock:
            self.figures[figure] += 1

    def creating(self):
        return time.time() < self.creating_until and not self.stop

    def draining(self):
        return time.time() >= self.playing_until or self.stop

    def can_retry(self, name, slot):
        return self.futile[(name, slot)] < 2

    def work_for(self, name, slots):
        """Why a caller would call now: 'turn', 'join' or None."""
        short = name[:NAME_CAPACITY]
        if any(not s.free and s.to_move == short and self.can_retry(name, s.number) for s in slots):
            return "turn"
        if open_games(slots, short) < MAX_GAMES and any(joinable(s, short) and self.can_retry(name, s.number)
                                                        for s in slots):
            return "join"
        return None

    def claim(self, rng):
        """A caller not on a line now, for the next call; None when nobody has anything to do."""
        slots = read_slots(self.directory)
        with self.lock:
            if self.stop:
                return None
            idle = [n for n in self.names if n not in self.busy]
            work = {n: self.work_for(n, slots) for n in idle}
            turns = [n for n in idle if work[n] == "turn"]
            waiting = sum(1 for s in slots if joinable(s, None))
            joining = sum(1 for why in self.busy.values() if why == "join")
            if not self.draining() and (not turns or rng.random() < 0.3):
                pool = idle
            elif turns:
                pool = turns
            elif joining < waiting:
                pool = [n for n in idle if work[n] == "join"]
            else:
                pool = []
            if not pool:
                return None
            name = rng.choice(pool)
            self.busy[name] = work[name] or "call"
            self.active += 1
            self.most_active = max(self.most_active, self.active)
            return name

    def release(self, name):
        with self.lock:
            del self.busy[name]
            self.active -= 1

    def nothing_left(self):
        slots = read_slots(self.directory)
        with self.lock:
            return not self.busy and all(self.work_for(n, slots) is None for n in self.names)


class CallFailed(Exception):
    pass


class Visit:
    """One game opened from the menu, and what earlier callers of it were told."""

    def __init__(self, purpose, slot, game, receiver):
        self.purpose = purpose          # create, turn, join, peek or view
        self.slot = slot
        self.game = game
        self.min_move = game.saved_move if game else 0
        self.expect_message = game.message[1] if game and game.message and game.message[0] == receiver else None
        self.was_resigned = game.resigned_by if game else None
        self.had_joiner = game.joiner if game else None
        self.registered = purpose != "create"
        self.panel = None               # (player 1, player 2, move number) from the play screen
        self.placed = 0
        self.move_pending = False
        self.tried = set()
        self.box = False
        self.pending = None             # the write the screen announced, until the next prompt
        self.turn_message = None
        self.message_context = None
        self.joined = False
        self.progress = False
        self.refusals = 0
        self.saved_turn = False
        self.resign_decided = False
        self.messaged = False
        self.posts = 0
        self.seen_message = False       # the opponent's message was shown, and the door let go of it
        self.ending = None


class Caller:
    """One call: a door process on a node with one caller on its socket."""

    def __init__(self, ledger, node, name, rng):
        self.ledger = ledger
        self.node = node
        self.name = name
        self.short = name[:NAME_CAPACITY]
        self.rng = rng
        self.notes = 0

    # --- the line -------------------------------------------------------

    def start(self):
        directory = self.ledger.directory
        door_end, caller_end = socket.socketpair()
        drop = directory / f"node{self.node}" / "DOOR32.SYS"
        drop.parent.mkdir(exist_ok=True)
        drop.write_bytes(doorkit.door32_sys(door_end.fileno(), self.name, bbs=BBS, node=self.node))
        with open(directory / f"node{self.node}.log", "ab") as log:
            self.process = subprocess.Popen([doorkit.QRVL, str(drop), str(self.node)], cwd=directory,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                            pass_fds=(door_end.fileno(),))
        door_end.close()
        self.socket = caller_end
        self.call = doorkit.Caller(caller_end.fileno(), caller_end.sendall, telnet=True)

    def receive(self, seconds):
        """Whatever the door has sent, waiting at most this long for the first byte."""
        ready, _, _ = select.select([self.socket], [], [], seconds)
        data = b""
        if ready:
            try:
                data = self.socket.recv(65536)
            except OSError:
                pass
        self.call.feed(data)
        return bool(data)

    def next_event(self):
        deadline = time.time() + WAIT
        while True:
            found = EVENT_PATTERN.search(self.call.text, self.call.mark)
            if found:
                self.call.mark = found.end()
                return found.lastgroup
            if time.time() > deadline:
                raise CallFailed(f"{self.name} on node {self.node} waited {WAIT} s for the door")
            if not self.receive(0.5) and self.process.poll() is not None:
                raise CallFailed(f"the door of {self.name} on node {self.node} ended, code "
                                 f"{self.process.returncode}")

    def expect(self, *kinds):
        event = self.next_event()
        if event not in kinds:
            raise CallFailed(f"{self.name} waited for {kinds}, the door showed {event!r}")

    def think(self, longest=THINK):
        time.sleep(self.rng.uniform(0.1, longest))

    def type(self, text):
        self.call.type(text.encode("cp437"))

    # --- the call -------------------------------------------------------

    def run(self):
        self.start()
        self.ledger.count("calls")
        try:
            self.expect("color")
            self.think()
            self.type("\r")
            self.expect("key")
            self.type(" ")
            self.expect("menu")
            budget = self.rng.randint(1, 4)
            for _ in range(12):
                action = None if self.ledger.stop else self.choose_action(budget)
                if action is None:
                    break
                budget -= 1
                self.think()
                self.visit(*action)
            self.hang_up()
        except CallFailed as failure:
            self.ledger.problem("call failed", f"{failure}; the caller's screen:\n" +
                                "\n".join(self.call.screen.display))
            self.process.kill()
            self.process.wait()
        finally:
            self.socket.close()

    def hang_up(self):
        self.think()
        self.type("Q\r")
        self.expect("bye")
        self.expect("key")
        self.type(" ")
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise CallFailed(f"the door of {self.name} did not end after the exit screen")
        if code != 0:
            raise CallFailed(f"the door of {self.name} ended with code {code}")

    def choose_action(self, budget):
        """What to type at the menu, chosen from the game file: (purpose, slot), or None to hang up."""
        ledger = self.ledger
        draining = ledger.draining()
        if budget <= 0 and not draining:
            return None
        slots = read_slots(ledger.directory)
        mine = [s for s in slots if not s.free and s.to_move == self.short and ledger.can_retry(self.name, s.number)]
        if mine:
            return "turn", self.rng.choice(mine).number
        room = open_games(slots, self.short) < MAX_GAMES
        waiting = [s for s in slots if joinable(s, self.short) and ledger.can_retry(self.name, s.number)]
        if room and waiting and (draining or self.rng.random() < 0.6):
            return "join", self.rng.choice(waiting).number
        if draining:
            return None
        if room and ledger.creating() and self.rng.random() < 0.5:
            return "create", None
        in_play = [s for s in slots if not s.free and s.status == 0 and s.player2 != WAITING]
        peeks = [s for s in in_play if self.short in (s.player1, s.player2)]
        if peeks and self.rng.random() < 0.4:
            return "peek", self.rng.choice(peeks).number
        others = [s for s in in_play if self.short not in (s.player1, s.player2)]
        if others and self.rng.random() < 0.2:
            return "view", self.rng.choice(others).number
        return None

    # --- one visit ------------------------------------------------------

    def visit(self, purpose, slot):
        with self.ledger.lock:
            visit = Visit(purpose, slot, self.ledger.registry.get(slot), self.name)
        self.ledger.count("visits")
        self.type("S\r" if purpose == "create" else f"{slot}\r")
        while True:
            event = self.next_event()
            if visit.move_pending:
                visit.move_pending = False
                visit.placed += event not in MOVE_ERRORS
            if event in MOVE_ERRORS:
                continue
            if not visit.registered and event not in ("menu", "max", "full"):
                visit.registered = True
                self.register_new_game(visit)
            if event in PLAY_SCREEN and visit.panel is None:
                self.read_panel(visit, event)
            # The key that closes a box shown after "Writing game info..." is
            # no sign that the turn was saved: the box holds a message that
            # reached the slot during the turn, and the door saves only once
            # it has been read. The next prompt (or a refusal) tells.
            if event == "key" and visit.box and visit.pending:
                self.ledger.count("messages read before a save")
            elif event in PROMPTS:
                self.commit(visit)
            handler = getattr(self, "on_" + event, None)
            if handler is None:
                raise CallFailed(f"{self.name} in game {visit.slot} did not expect {event!r}")
            if handler(visit):
                self.end_visit(visit)
                return

    def on_menu(self, visit):
        return True

    def on_max(self, visit):
        self.ledger.problem("new game refused", f"{self.name} was refused a new game with "
                            f"{open_games(read_slots(self.ledger.directory), self.short)} games in play")
        time.sleep(3.5)  # the refusal stands three seconds; then the prompt is asked again in place
        return True

    def on_full(self, visit):
        self.ledger.problem("new game refused", f"{self.name} was told that all games are full")
        self.expect("key")
        self.type(" ")
        return True

    def on_style(self, visit):
        self.think()
        self.type(f"{self.rng.randint(1, 4)}\r")

    def register_new_game(self, visit):
        """The slot the door gave the caller's new game, from the game file."""
        ledger = self.ledger
        slots = read_slots(ledger.directory)
        with ledger.lock:
            known = {g.slot for g in ledger.registry.values() if g.creator == self.name}
            fresh = [s.number for s in slots if s.player1 == self.short and s.player2 == WAITING
                     and s.status == 0 and s.move_number == 1 and s.number not in known]
            if not fresh:
                ledger.problem("new game freed at once", f"the game {self.name} just started is not in the "
                               f"game file while its first screen shows")
                return
            slot = fresh[0]
            old = ledger.registry.get(slot)
        if old is not None and not old.finished:
            time.sleep(1.0)  # the caller who ended that game may not have seen the last notice yet
        with ledger.lock:
            if old is not None and not old.finished:
                ledger.problem("slot reused while its game went on", f"slot {slot} was given to a new game of "
                               f"{self.name}; {old.describe()}")
            game = Game(len(ledger.games) + 1, slot, self.name)
            ledger.games.append(game)
            ledger.registry[slot] = game
            ledger.figures["games started"] += 1
            visit.game, visit.slot, visit.min_move = game, slot, 1

    def read_panel(self, visit, event):
        """The names and the move number on the play screen, held against what
        earlier callers of this game were told."""
        display = self.call.screen.display
        first = display[3][65:65 + PANEL_NAME].strip()
        second = display[4][65:65 + PANEL_NAME].strip()
        digits = re.match(r"\d+", display[6][68:72])
        move = int(digits.group()) if digits else None
        visit.panel = (first, second, move)
        game = visit.game
        # Only a game the caller must act in is sure to be the one the game
        # file showed: any other may have ended and its slot been reused.
        if game is None or visit.purpose not in ("turn", "join"):
            return
        where = f"game {visit.slot}, {visit.purpose} visit of {self.name}:"
        if first != game.creator[:PANEL_NAME]:
            self.ledger.problem("game overwritten", f"{where} the play screen shows player 1 {first!r}; "
                                f"{game.describe()}")
        elif move is not None and move < visit.min_move:
            self.ledger.problem("saved turn lost", f"{where} the play screen shows move {move}, but move "
                                f"{visit.min_move} was reported saved; {game.describe()}")
        elif visit.had_joiner and second != visit.had_joiner[:PANEL_NAME]:
            self.ledger.problem("saved join lost", f"{where} player 2 is {second!r} after {visit.had_joiner!r} "
                                f"joined; {game.describe()}")
        elif visit.was_resigned and event == "move":
            self.ledger.problem("saved resignation lost", f"{where} the game goes on after "
                                f"{visit.was_resigned!r} resigned; {game.describe()}")
        elif visit.expect_message and (event == "move" or event in NOTICES):
            self.ledger.problem("saved message lost", f"{where} the message {visit.expect_message!r} is not "
                                f"shown; {game.describe()}; {self.slot_now(visit.slot)}")

    def slot_now(self, number):
        return next((str(s) for s in read_slots(self.ledger.directory) if s.number == number), "no such slot")

    def opponent(self, visit):
        """The other player's full name, from the play screen; None when the
        caller is not a player of the game shown or it has no opponent yet."""
        if visit.panel is None:
            return None
        first, second = visit.panel[0], visit.panel[1]
        if visit.joined:
            second = self.name[:PANEL_NAME]
        names = [self.ledger.by_prefix.get(first), self.ledger.by_prefix.get(second)]
        if self.name not in names or None in names:
            return None
        return names[1] if names[0] == self.name else names[0]

    def on_join(self, visit):
        self.think()
        if visit.purpose == "join":
            self.type("y\r")
            visit.joined = True
            return
        if visit.purpose in ("create", "turn"):
            self.ledger.problem("asked to join own game", f"{self.name} was asked to join game {visit.slot} "
                                f"on a {visit.purpose} visit")
        self.type("n\r")

    def on_opp_message(self, visit):
        visit.box = True

    def on_key(self, visit):
        if visit.box and visit.game is not None:
            text = self.call.screen.display[20][2:72].rstrip()
            where = f"game {visit.slot}: {self.name} was shown {text!r}"
            writer = re.match(r"Note \d+ from (\S+) at ", text)
            with self.ledger.lock:
                if writer and writer.group(1) == self.name.split()[0]:
                    self.ledger.problem("message back to its writer", f"{where}; {visit.game.describe()}")
                elif text not in visit.game.sent and visit.purpose in ("turn", "join"):
                    # The writer's screen may not have reported it saved yet:
                    # held against what was reported by the end of the run.
                    self.ledger.unconfirmed.append((visit.game, text, where))
                visit.game.shown.add(text)
            visit.seen_message = True
        visit.box = False
        self.think(0.5)
        self.type(" ")

    def on_move(self, visit):
        opponent = self.opponent(visit)
        if not visit.resign_decided:
            visit.resign_decided = True
            if opponent and self.rng.random() < 0.04:
                self.think()
                self.type("R\r")
                return
        if not visit.messaged and opponent and self.rng.random() < 0.2:
            visit.messaged = True
            visit.message_context = "move"
            self.think()
            self.type("M\r")
            return
        screen = self.call.screen
        board = 1 if screen.cursor.x < 25 else 2 if screen.cursor.x < 45 else 3
        column = (7, 26, 46)[board - 1]
        cells = [3 * r + c + 1 for r in range(3) for c in range(3)
                 if screen.display[8 + 2 * r][column - 1 + 4 * c] == " "]
        cells = [c for c in cells if (board, c) not in visit.tried] or \
            [c for c in range(1, 10) if (board, c) not in visit.tried] or list(range(1, 10))
        cell = self.rng.choice(cells)
        visit.tried.add((board, cell))
        visit.move_pending = True
        self.think()
        self.type("ABC"[(cell - 1) % 3] + str((cell - 1) // 3 + 1) + "\r")

    def on_message_in(self, visit):
        self.notes += 1
        text = f"Note {self.notes} from {self.name.split()[0]} at {time.time() - self.ledger.start:.1f}"
        self.think()
        self.type("\b" * 70 + text + "\r")  # the field comes filled with the message there is
        if visit.message_context == "post":
            visit.pending = ("message", text)
        else:
            visit.turn_message = text

    def on_resign_q(self, visit):
        self.think()
        if self.rng.random() < 0.2:
            self.type("n\r")
        else:
            self.type("y\r")
            visit.pending = ("resign",)

    def on_post(self, visit):
        visit.posts += 1
        peek = visit.purpose == "peek"
        # Looking at one's game while the opponent moves is where a late write
        # could put back an old position: think longer there.
        self.think(THINK * 2 if peek else THINK)
        choice = "Q" if self.rng.random() < 0.5 else ""
        if visit.posts == 1 and self.opponent(visit):
            roll = self.rng.random()
            if roll < (0.06 if peek else 0.03):
                choice = "R"
            elif roll < (0.5 if peek else 0.2):
                choice = "M"
                visit.message_context = "post"
        self.type(choice + "\r")

    def on_writing(self, visit):
        visit.pending = ("turn",)

    def on_refused(self, visit):
        visit.refusals += 1
        with self.ledger.lock:
            self.ledger.figures["refused writes"] += 1
            if visit.game:
                visit.game.history.append(f"{self.name}'s {visit.pending} refused")
        visit.pending = None

    def on_notice(self, visit):
        visit.pending = ("ending", visit.placed > 0)

    def on_won(self, visit):
        self.on_notice(visit)
        visit.ending = "won"

    def on_lost(self, visit):
        self.on_notice(visit)
        visit.ending = "lost"

    def on_tie(self, visit):
        self.on_notice(visit)
        visit.ending = "tie"

    def on_scratched(self, visit):
        self.on_notice(visit)
        visit.ending = "scratched"

    def on_resigned(self, visit):
        self.on_notice(visit)
        visit.ending = "resigned"

    def on_color(self, visit):
        raise CallFailed(f"{self.name}: the door started over")

    on_bye = on_color

    # --- what the screen reported saved ---------------------------------

    def commit(self, visit):
        """The write the screen announced stands: the next prompt came, with no
        refusal before it."""
        pending, visit.pending = visit.pending, None
        if pending is None:
            return
        ledger, game, kind = self.ledger, visit.game, pending[0]
        opponent = self.opponent(visit)
        with ledger.lock:
            history = game.history if game else []
            if kind in ("turn", "ending", "resign"):
                # The slot's message is the one written in this turn, or none
                # once the caller was shown the opponent's.
                if visit.turn_message and opponent:
                    pending_message, visit.turn_message = visit.turn_message, None
                    self.message_saved(game, opponent, pending_message)
                elif visit.seen_message and game:
                    game.message = None
            if kind == "turn":
                ledger.figures["turns played"] += 1
                visit.progress = visit.saved_turn = True
                move = visit.panel[2] + 1 if visit.panel and visit.panel[2] is not None else None
                if game and move is not None:
                    if move <= game.saved_move and visit.purpose in ("turn", "join"):
                        ledger.problem("move saved twice", f"game {visit.slot}: {self.name}'s turn was "
                                       f"reported saved as move {move}, which was saved before; {game.describe()}")
                    if visit.joined and game.joiner not in (None, self.name):
                        ledger.problem("saved join lost", f"game {visit.slot}: {self.name}'s join was reported "
                                       f"saved after {game.joiner!r}'s; {game.describe()}")
                    game.saved_move = max(game.saved_move, move)
                if game and visit.joined:
                    game.joiner = self.name
                ledger.figures["joins"] += visit.joined
                history.append(f"{self.name} saved move {move}")
            elif kind == "message":
                self.message_saved(game, opponent, pending[1])
            elif kind == "resign":
                visit.progress = True
                ledger.figures["resignations"] += 1
                ledger.points[self.short] += 1
                if game:
                    game.resigned_by = self.name
                history.append(f"{self.name} resigned")
            elif kind == "ending":
                self.settle(visit, visit.ending, pending[1], opponent)

    def message_saved(self, game, receiver, text):
        self.ledger.figures["messages"] += 1
        if game and receiver:
            # A writer's screen can report the save after the receiver was
            # already shown the message and saved a turn over it.
            game.message = None if text in game.shown else (receiver, text)
            game.sent.add(text)
            game.history.append(f"{self.name} left a message")

    def settle(self, visit, ending, first, opponent):
        """The points of a result the caller was shown; the first announcement
        is the one in the visit that ended the game (ledger lock held)."""
        ledger, game = self.ledger, visit.game
        visit.progress = True
        if game:
            game.history.append(f"{self.name} was shown {ending} ({'first' if first else 'again'})")
        if first and ending != "resigned":
            if opponent is None:
                ledger.problem("result without opponent", f"{self.name} was shown {ending} in game {visit.slot}")
                return
            ledger.figures["results"] += 1
            if ending == "won":
                ledger.points[self.short] += 2
            elif ending == "lost":
                ledger.points[opponent[:NAME_CAPACITY]] += 2
            else:
                ledger.points[self.short] += 1
                ledger.points[opponent[:NAME_CAPACITY]] += 1
        if game and not game.finished and (ending in ("tie", "resigned") or not first):
            game.finished = ending
            ledger.figures["games finished"] += 1
            if ledger.registry.get(game.slot) is game:
                del ledger.registry[game.slot]

    def end_visit(self, visit):
        ledger, game = self.ledger, visit.game
        if visit.purpose in ("turn", "join", "create") and visit.slot:
            with ledger.lock:
                if visit.progress or visit.refusals:
                    ledger.futile.pop((self.name, visit.slot), None)
                else:
                    ledger.futile[(self.name, visit.slot)] += 1
        if not (game and visit.saved_turn):
            return
        slot = next((s for s in read_slots(ledger.directory) if s.number == visit.slot), None)
        with ledger.lock:
            if (slot and not game.finished and slot.player1 == game.creator[:NAME_CAPACITY] and slot.status == 0
                    and (slot.move_number < game.saved_move or self.short not in (slot.player1, slot.player2))):
                ledger.problem("saved turn lost", f"game {visit.slot}: right after {self.name}'s turn was "
                               f"reported saved the file holds {slot}; {game.describe()}")


def node_loop(ledger, node):
    rng = random.Random(SEED * 100 + node)
    while not ledger.stop:
        name = ledger.claim(rng)
        if name is None:
            time.sleep(0.5)
            continue
        try:
            Caller(ledger, node, name, random.Random(rng.random())).run()
        except Exception:  # a fault of this test: reported with the others
            ledger.problem("test fault", f"node {node}, caller {name}:\n{traceback.format_exc()}")
        finally:
            ledger.release(name)
        time.sleep(rng.uniform(0.2, 1.0))  # the node waits for its next caller


class StressNodes(unittest.TestCase):
    def setUp(self):
        self.directory = doorkit.game_directory(CONFIG, prefix="qrvl-e2e-stress-")

    def tearDown(self):
        if KEEP:
            print(f"game directory kept: {self.directory}")
        else:
            shutil.rmtree(self.directory, ignore_errors=True)

    def test_many_nodes_play_their_games_out(self):
        ledger = Ledger(self.directory, player_names(PLAYERS))
        print(f"\nstress run: {NODES} nodes, {PLAYERS} callers, {SECONDS:.0f} s of play, at most {DRAIN:.0f} s "
              f"more to play the games out, pauses up to {THINK} s, seed {SEED}", flush=True)
        threads = [threading.Thread(target=node_loop, args=(ledger, node), daemon=True)
                   for node in range(1, NODES + 1)]
        for thread in threads:
            thread.start()
        deadline = ledger.playing_until + DRAIN
        quiet = 0
        while time.time() < deadline and quiet < 3:
            time.sleep(1.0)
            quiet = quiet + 1 if ledger.draining() and ledger.nothing_left() else 0
        ledger.stop = True
        for thread in threads:
            thread.join(timeout=3 * WAIT)
        elapsed = time.time() - ledger.start
        if quiet < 3:
            ledger.problem("not played out", f"games still going {DRAIN:.0f} s after play stopped")
        self.check_end(ledger)

        problems = ledger.problems
        kinds = collections.Counter(kind for kind, _ in problems)
        f = ledger.figures
        print(f"games started {f['games started']}, finished {f['games finished']}; calls {f['calls']}, "
              f"visits {f['visits']}, turns played {f['turns played']}, joins {f['joins']}, messages "
              f"{f['messages']}, resignations {f['resignations']}, results {f['results']}, refused writes "
              f"{f['refused writes']}, messages read before a save {f['messages read before a save']}", flush=True)
        print(f"points shown {sum(ledger.points.values())}, in SCOREDAT.QRV {self.stored_points}; "
              f"elapsed {elapsed:.0f} s; at most {ledger.most_active} nodes at once", flush=True)
        print("problems: " + (", ".join(f"{kind} {n}" for kind, n in kinds.most_common()) or "none"), flush=True)
        if problems:
            details = [f"{kind}: {text}" for kind, text in problems]
            self.fail("\n" + "\n".join(details[:40]) +
                      (f"\n... and {len(details) - 40} more" if len(details) > 40 else ""))

    def check_end(self, ledger):
        """The data files against what the callers were shown, and the doors' own failure lines."""
        for slot in read_slots(self.directory):
            if not slot.free:
                ledger.problem("slot not free at the end", str(slot))
        for game in ledger.games:
            if not game.finished:
                ledger.problem("game never finished", game.describe())
        for game, text, where in ledger.unconfirmed:
            if text not in game.sent:
                ledger.problem("message nobody left", f"{where}; {game.describe()}")
        stored, doubles = read_scores(self.directory)
        self.stored_points = sum(stored.values())
        for name in doubles:
            ledger.problem("points differ", f"{name!r} has two entries in SCOREDAT.QRV")
        for name in sorted(set(stored) | set(ledger.points)):
            if stored.get(name, 0) != ledger.points.get(name, 0):
                ledger.problem("points differ", f"{name!r}: {stored.get(name, 0)} in SCOREDAT.QRV, "
                               f"{ledger.points.get(name, 0)} from the results the callers were shown")
        # No node died, so there was never a stale lock to take over.
        for log in sorted(self.directory.glob("node*.log")):
            for line in log.read_text(errors="replace").splitlines():
                if "Lock file has been found" in line:
                    ledger.problem("lock taken over", f"{log.name}: {line.strip()}")
                elif "Error" in line or "Unable" in line:
                    ledger.problem("door failure line", f"{log.name}: {line.strip()}")


if __name__ == "__main__":
    doorkit.run_tests(__doc__)
