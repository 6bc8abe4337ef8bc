#!/usr/bin/env python3
"""Writes the two prepared help texts, data/instruct.qrv (the instructions of
the menu's I command) and data/shftstle.qrv (the shift-style help above the
style prompt), for an 80 x 25 screen in code page 437.

Both are plain text lines with the door's one-byte colour codes, so a caller
without colour sees the same text, frames and diagrams, only without colour.

instruct.qrv is shown on a cleared screen and paused every page: each page
is at most 21 lines, its last line carries the page-break code, and the last
page has none, so the key prompts land on row 22. shftstle.qrv is at most 21
lines: the program writes the style prompt on row 22.

    python3 scripts/make_help_files.py              # writes into data/
    python3 scripts/make_help_files.py --out DIR    # writes into DIR
    python3 scripts/make_help_files.py --show       # prints both as plain text

Only the standard library is used and the output is the same on every run.
"""

import re
import sys

from picture import (BG_CODE_BASE, CODE_BLINK, CODE_CLEAR_TO_EOL, CODE_PAGE_BREAK, CODE_RESET, FG_CODE_BASE,
                     MAX_LINE, MAX_LINES, WIDTH, generator_main)

PAGE_LINES = MAX_LINES  # the key prompt goes on the row below

# Markup: {x} switches colour. Lower case letters are the dark colours, upper
# case the bright ones, _x a background; the rest are the door's other codes.
# The letters in the order of the PC colour numbers (o: brown, Y: yellow).
DARK, BRIGHT = 'kbgcrmow', 'KBGCRMYW'
CODES = {'reset': CODE_RESET, 'blink': CODE_BLINK, 'page': CODE_PAGE_BREAK, 'eol': CODE_CLEAR_TO_EOL}
for number, (dark, bright) in enumerate(zip(DARK, BRIGHT)):
    CODES[dark] = FG_CODE_BASE + number
    CODES[bright] = FG_CODE_BASE + 8 + number
    CODES['_' + dark] = BG_CODE_BASE + number
TAG = re.compile(r'\{([^{}]+)\}')

# Colours of the texts.
FRAME = '{b}'
TEXT = '{w}'
STRONG = '{W}'
KEY = '{Y}'
HEAD = '{C}'
MOVE = '{G}'
X_PIECE = '{Y}X'
O_PIECE = '{C}O'


def visible(text):
    """The characters a line shows, without its colour tags."""
    return TAG.sub('', text)


def pad(text, width):
    """Fills text with blanks to width visible characters."""
    shown = len(visible(text))
    if shown > width:
        raise ValueError(f"too wide ({shown} > {width}): {visible(text)!r}")
    return text + ' ' * (width - shown)


def centred(text, width):
    left = (width - len(visible(text))) // 2
    return pad(' ' * left + text, width)


def encode(line):
    """The bytes of one marked-up line."""
    out = bytearray()
    pos = 0
    for tag in TAG.finditer(line):
        out += line[pos:tag.start()].encode('cp437')
        out.append(CODES[tag.group(1)])
        pos = tag.end()
    out += line[pos:].encode('cp437')
    return bytes(out)


def check_text(line):
    """Every character must show as itself: no control bytes, and none of the
    glyphs 225 to 254 that the door takes for codes."""
    for ch in visible(line):
        byte = ch.encode('cp437')[0]
        if byte < 32 or byte >= FG_CODE_BASE:
            raise ValueError(f"{ch!r} cannot be shown in: {visible(line)!r}")


# ------------------------------------------------------------- the diagrams

# Where the piece in each cell 1..9 goes under each style (cells numbered row
# by row from the upper left, A1 = 1, C3 = 9).
SHIFT_TO = {
    'Vertical': [4, 5, 6, 7, 8, 9, 2, 3, 1],
    'Horizontal': [2, 3, 4, 5, 6, 7, 8, 9, 1],
    'Volly': [2, 3, 6, 7, 4, 5, 8, 9, 1],
}
STYLES = [(1, 'None'), (2, 'Vertical'), (3, 'Horizontal'), (4, 'Volly')]
DEFAULT_STYLE = 4

CAPTIONS = {
    'None': ["Pieces never", "move: classic", "tic-tac-toe."],
    'Vertical': ["Down a column,", "then on to the", "next column."],
    'Horizontal': ["Right along a", "row, then on to", "the next row."],
    'Volly': ["A snake: right,", "down, left,", "down, right."],
}

ARROW_RIGHT, ARROW_LEFT, ARROW_DOWN = '»', '«', '▀▄▀'


def path_numbers(style):
    """The step of the path each cell is on, counted from A1 = 1."""
    steps = {}
    cell, step = 1, 1
    while cell not in steps:
        steps[cell] = step
        cell, step = SHIFT_TO[style][cell - 1], step + 1
    if len(steps) != 9:
        raise ValueError(f"{style} is not one cycle through the nine cells")
    return steps


def grid(style):
    """A 3 x 3 board, 13 columns wide. For a moving style each cell holds its step
    on the path and an arrow marks every step to a neighbouring cell; the
    steps that jump (to the next row or column, and back to the start) are
    told by the numbers alone. The still style shows a few pieces."""
    if style == 'None':
        marks = {1: X_PIECE, 3: O_PIECE, 5: X_PIECE, 7: O_PIECE}
        right, left, down = set(), set(), set()
    else:
        steps = path_numbers(style)
        marks = {cell: f"{STRONG}{steps[cell]}" for cell in range(1, 10)}
        moves = [(cell, SHIFT_TO[style][cell - 1]) for cell in range(1, 10)]
        right = {a for a, b in moves if b == a + 1 and a % 3 != 0}
        left = {b for a, b in moves if b == a - 1 and a % 3 != 1}
        down = {a for a, b in moves if b == a + 3}

    def rule(first, middle, last, row_above):
        parts = []
        for col in range(3):
            cell = 3 * row_above + col + 1 if row_above is not None else None
            if cell in down:
                parts.append(f"{KEY}{ARROW_DOWN}{FRAME}")
            else:
                parts.append('───')
        return f"{FRAME}{first}" + middle.join(parts) + last

    lines = [rule('┌', '┬', '┐', None)]
    for row in range(3):
        text = f"{FRAME}│"
        for col in range(3):
            cell = 3 * row + col + 1
            text += f" {marks.get(cell, ' ')} "
            if col < 2:
                if cell in right:
                    text += f"{KEY}{ARROW_RIGHT}"
                elif cell in left:
                    text += f"{KEY}{ARROW_LEFT}"
                else:
                    text += f"{FRAME}│"
        text += f"{FRAME}│"
        lines.append(text)
        lines.append(rule('├', '┼', '┤', row) if row < 2 else rule('└', '┴', '┘', None))
    return lines


def style_title(number, name):
    return f"{KEY}{number}{TEXT} {STRONG}{name}"


def framed_panel(number, name, width):
    """One style in a double frame: title in the top line, grid, caption."""
    inner = width - 2
    default = number == DEFAULT_STYLE
    edge = KEY if default else FRAME
    title = f" {style_title(number, name)}{edge} "
    rest = inner - len(visible(title))
    top = f"{edge}╔" + '═' * (rest // 2) + title + '═' * (rest - rest // 2) + '╗'
    lines = [top]
    body = [centred(line, inner) for line in grid(name)]
    body += [pad(f"{TEXT} {text}", inner) for text in CAPTIONS[name]]
    lines += [f"{edge}║{line}{edge}║" for line in body]
    if default:
        label = f" {STRONG}default{edge} "
        rest = inner - len(visible(label))
        lines.append(f"{edge}╚" + '═' * (rest // 2) + label + '═' * (rest - rest // 2) + '╝')
    else:
        lines.append(f"{edge}╚" + '═' * inner + '╝')
    return lines


def open_panel(number, name, width):
    """One style without a frame, for inside a framed page."""
    lines = [pad(' ' + style_title(number, name)
                 + (f"{TEXT} (default)" if number == DEFAULT_STYLE else ''), width)]
    lines += [pad('  ' + line, width) for line in grid(name)]
    lines += [pad(f"{TEXT}  {text}", width) for text in CAPTIONS[name]]
    return lines


def side_by_side(panels, gap):
    return [(' ' * gap).join(row) for row in zip(*panels)]


# ---------------------------------------------------------- the style help

def shift_style_help():
    title = f"{FRAME}══╡{STRONG} QUORVALE {FRAME}╞═╡{KEY} Choose the shift style of your new game {FRAME}╞"
    lines = [
        title + '═' * (WIDTH - len(visible(title))),
        f"{TEXT} Once every round, after {O_PIECE}{TEXT} has moved, every piece on each board still in",
        f"{TEXT} play steps along the style's path, so lines can appear {STRONG}and{TEXT} vanish.",
        '',
    ]
    panels = [framed_panel(number, name, 19) for number, name in STYLES]
    lines += side_by_side(panels, gap=1)
    lines += [
        '',
        f"{TEXT} The numbers show the path: each piece moves on to the next number, and the",
        f"{TEXT} piece on {STRONG}9{TEXT} goes back to {STRONG}1{TEXT}.  A board that is won or full never moves again.",
        f"{TEXT} The style stays the same for the whole game.  {KEY}Enter{TEXT} alone picks {STRONG}Volly{TEXT}.{{reset}}",
    ]
    return lines


# ---------------------------------------------------------- the instructions

PAGE_TITLES = ["The game", "The main menu", "Playing a turn", "The shift styles",
               "Winning and scores"]


def page_frame(number, body):
    """A page: a double frame with its title and number in the top line."""
    inner = WIDTH - 2
    if len(body) > PAGE_LINES - 2:
        raise ValueError(f"page {number} has {len(body)} lines of text")
    left = f"╡{STRONG} QUORVALE {FRAME}╞═╡{KEY} {PAGE_TITLES[number - 1]} {FRAME}╞"
    right = f"╡{HEAD} page {number} of {len(PAGE_TITLES)} {FRAME}╞"
    fill = inner - 1 - len(visible(left)) - len(visible(right)) - 1
    lines = [f"{FRAME}╔═{left}" + '═' * fill + f"{right}═╗"]
    lines += [f"{FRAME}║{TEXT} " + pad(line, inner - 2) + f"{FRAME} ║" for line in body]
    lines.append(f"{FRAME}╚" + '═' * inner + '╝')
    return lines


def k(letter):
    return f"{KEY}{letter}{TEXT}"


def page_game():
    return [
        '',
        f"{STRONG}Tic-tac-toe on three boards at once - and the pieces move!",
        '',
        "Quorvale is played between two callers of this BBS, one turn per visit.",
        "You make your move today; your opponent sees it on their next call, and",
        "you see their answer on yours.  A game can run for days.",
        '',
        f"  {X_PIECE}{TEXT}   The caller who starts a game plays {X_PIECE}{TEXT} and moves first.",
        f"  {O_PIECE}{TEXT}   The caller who joins the game plays {O_PIECE}{TEXT}.",
        '',
        f"In your turn you put one piece on {STRONG}every{TEXT} board that is still in play:",
        "board 1 first, then board 2, then board 3.  After O has moved - once every",
        f"full round - the pieces on the boards still in play {KEY}shift{TEXT} one step along",
        "the game's shift style (page 4), so lines can appear and vanish.",
        '',
        f"A board is {STRONG}decided{TEXT} as soon as it holds a complete line of three (a row,",
        "a column or a diagonal), or when all nine cells are full.  When all three",
        f"boards are decided, the player who won {STRONG}more boards{TEXT} wins the game.",
    ]


def columns(texts):
    """A row of the game list, its columns closer together than on the menu."""
    stops = [3, 8, 23, 39, 54]
    line = ''
    for stop, text in zip(stops, texts):
        line = pad(line, stop - 1) + text
    return line


def page_menu():
    star = f"{{blink}}{KEY}*{TEXT}"
    return [
        "The menu lists the games, 14 to a page, for example:",
        f"{HEAD}" + columns(['###', 'Player 1', 'Player 2', 'Waiting on', 'Style']),
        columns([f"  3{star}", 'Joan Miller', ' Ted Rowe', 'Joan Miller', 'Volly']),
        columns(["  8", 'Ted Rowe', f"{star}Waiting{star}", 'Waiting', 'Horiz']),
        '',
        f"  {star} after the number: it is your turn.  {star}Waiting{star}: you may join it.",
        '',
        f"{HEAD}At the menu prompt type one of these and press Enter:",
        f"  {k('#')}      a game's number: take your turn, join the game, or look at it",
        f"  {k('Enter')}  the first game in which it is your turn ({k('Q')} when there is none)",
        f"  {k('S')}      start a new game              {k('W')}   the winners list (top ten)",
        f"  {k('I')}      these instructions            {k('N')}   the next page of games",
        f"  {k('G')}      colour graphics on or off     {k('P')}   the previous page",
        f"                                       {k('Q')}   quit back to the BBS",
        '',
        f"{k('S')} starts a game: pick its shift style, then make your first move at once -",
        "a new game left without a move is removed when you log off.  The sysop sets",
        "how many games you may play at once.  A game in which nobody has moved for",
        f"{STRONG}more than 30 days{TEXT} is removed.",
    ]


def page_turn():
    coords = [
        f"{HEAD}  A    B    C",
        f"{HEAD}1 {MOVE}A1{FRAME} │ {MOVE}B1{FRAME} │ {MOVE}C1",
        f"{FRAME} ────┼────┼────",
        f"{HEAD}2 {MOVE}A2{FRAME} │ {MOVE}B2{FRAME} │ {MOVE}C2",
        f"{FRAME} ────┼────┼────",
        f"{HEAD}3 {MOVE}A3{FRAME} │ {MOVE}B3{FRAME} │ {MOVE}C3",
    ]
    text = [
        "Open a game by its number.  Under each board",
        f"still in play, board 1 first, the game asks {STRONG}Select:",
        "Type the column letter and the row digit of a",
        f"free cell and press Enter: {MOVE}A1{TEXT} is the upper",
        f"left corner, {MOVE}B2{TEXT} the centre, {MOVE}C3{TEXT} the lower right",
        "corner.  Small letters work too.",
    ]
    top = [pad(line, 52) + '    ' + row for line, row in zip(text, coords)]
    return top + [
        '',
        f"{HEAD}Other answers at {STRONG}Select:",
        f"  {k('M')}  write or change a message for your opponent (up to 70 characters);",
        "     it is saved with your turn and shown when they take their turn",
        f"  {k('R')}  resign the game (you are asked to make sure)",
        f"  {k('Q')}  leave without saving: this visit's pieces are lost (asked first)",
        f"  {k('!')}  draw the screen again",
        '',
        f"{HEAD}When your turn is done: {STRONG}Select (Q/m/r/!)",
        f"  {k('Q')} or {k('Enter')} leaves the game, {k('M')} writes a message and saves it at once,",
        f"  {k('R')} resigns, {k('!')} draws the screen again.",
        f"To join a game shown as {KEY}*Waiting*{TEXT}, open it and answer {k('Y')}: you play O.",
        f"In a game with the sysop at the console {k('Q')} is refused; {k('R')} still resigns.",
    ]


def page_shift():
    panels = [open_panel(number, name, 18) for number, name in STYLES]
    return side_by_side(panels, gap=1) + [
        '',
        f"The numbers show the path: each piece moves on to the next number, and the",
        f"piece on 9 ({MOVE}C3{TEXT}) goes back to 1 ({MOVE}A1{TEXT}).  Nine shifts go full circle.",
        f"{KEY}*{TEXT} The player who starts the game picks the style; it never changes.",
        f"{KEY}*{TEXT} The shift comes once a round, after O's turn, on every board still",
        "  in play.  A board that is decided never moves again.",
        f"{KEY}*{TEXT} A line you make with a piece counts at once, before any shift.  A",
        f"  shift can make lines too - even one for {STRONG}each{TEXT} player at the same time.",
    ]


def page_scores():
    return [
        f"{HEAD}Above each board its state is shown:",
        f"  {STRONG}Being Played{TEXT}   no complete line yet, and a free cell left",
        f"  {STRONG}a name{TEXT}         that player has one complete line: the board is theirs",
        f"  {STRONG}Both{TEXT}           two lines or more at once - it counts for both players,",
        "                 even when both lines are your own!",
        f"  {STRONG}Scratch Game{TEXT}   all nine cells full and no line: it counts for nobody",
        '',
        f"{HEAD}When all three boards are decided:",
        f"  more boards than your opponent {KEY}»{TEXT} you win;  the same number {KEY}»{TEXT} a tie;",
        f"  all three boards scratched {KEY}»{TEXT} a scratched game.",
        "The player who ends the game sees the result at once, the other player on",
        "their next visit (a tie is shown once only); then the game leaves the list.",
        '',
        f"{HEAD}Points for the winners list {TEXT}(menu command {k('W')}):",
        f"  a win {STRONG}2{TEXT}     a tie {STRONG}1{TEXT} each     three scratched boards {STRONG}1{TEXT} each",
        f"  resigning {STRONG}1{TEXT} for the player who resigns     a lost game {STRONG}0",
        '',
        f"{STRONG}Good luck, and watch those pieces shift!{{reset}}",
    ]


def instructions():
    pages = [page_game(), page_menu(), page_turn(), page_shift(), page_scores()]
    lines = []
    for number, body in enumerate(pages, start=1):
        page = page_frame(number, body)
        if number < len(pages):
            page[-1] += '{page}'
        lines += page
    return lines


# ------------------------------------------------------------ file writing

def file_bytes(lines, max_lines_between_breaks):
    count = 0
    out = bytearray()
    for line in lines:
        check_text(line)
        if len(visible(line)) > WIDTH:
            raise ValueError(f"line wider than {WIDTH}: {visible(line)!r}")
        data = encode(line)
        if len(data) > MAX_LINE:
            raise ValueError(f"line of {len(data)} bytes: {visible(line)!r}")
        count += 1
        if count > max_lines_between_breaks:
            raise ValueError(f"more than {max_lines_between_breaks} lines in a page")
        if CODE_PAGE_BREAK in data:
            count = 0
        out += data + b"\r\n"
    return bytes(out)


def show(files):
    for name, lines in files.items():
        print(f"--- {name}")
        for line in lines:
            print(visible(line).rstrip() + ("   <page break>" if '{page}' in line else ''))


def main():
    files = {"shftstle.qrv": shift_style_help(), "instruct.qrv": instructions()}
    return generator_main(__doc__, {name: lambda lines=lines: file_bytes(lines, PAGE_LINES)
                                    for name, lines in files.items()}, lambda: show(files))


if __name__ == '__main__':
    sys.exit(main())
