"""What the generators of data/ share: the door's screen and its one-byte
codes, a canvas to compose a picture on, the encoder that turns a canvas into
the lines of a shown file, and the command line of every generator.

The door shows a prepared file line by line on the text area of an 80 x 25
screen in code page 437, above the sysop's two-row status bar. Bytes 225 to
254 of a line are the door's codes (colours, page break, clear screen); every
other byte is shown as its CP437 glyph.

Only the standard library is used and the output is the same on every run.
"""

import argparse
import os

# The text area above the status bar. Column 80 is never written: a glyph
# there wraps the cursor to the next row.
ROWS, COLS = 23, 80
WIDTH = COLS - 1

MAX_LINE = 255          # longer lines are cut by the door
MAX_LINES = 21          # a page pause comes after this many lines

# PC colour numbers.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

# The door's one-byte codes (see door/file_display.cpp).
FG_CODE_BASE = 225      # 225 + colour: foreground 0..15; 0..7 also reset the background
BG_CODE_BASE = 241      # 241 + colour: background 0..7
CODE_RESET = 249        # all attributes off
CODE_BLINK = 250
CODE_PAGE_BREAK = 251
CODE_CLEAR_TO_EOL = 253
CODE_CLEAR_SCREEN = 254

CURSOR_HOME = b"\x1b[1;1H"


def check_plain(lines):
    """A picture without colour must hold no byte the door takes for a code."""
    if any(b >= FG_CODE_BASE for line in lines for b in line):
        raise ValueError("the plain picture holds a byte the door takes for a colour code")


# ------------------------------------------------------------------ canvas

class Canvas:
    """Cells of a CP437 character (kept as its Unicode twin), a foreground and
    a background colour. keep_clear lists the areas the program writes over,
    as (row, first column, last column), 1-based: only blanks go there."""

    def __init__(self, keep_clear=()):
        self.keep_clear = list(keep_clear)
        self.cells = [[(' ', LGREY, BLACK) for _ in range(COLS)] for _ in range(ROWS)]

    def set(self, row, col, ch, fg, bg=BLACK):
        """Sets one cell; row and col are 1-based."""
        if not (1 <= row <= ROWS and 1 <= col < COLS):
            raise ValueError(f"cell {row},{col} is outside the picture")
        for r, first, last in self.keep_clear:
            if row == r and first <= col <= last and ch != ' ':
                raise ValueError(f"cell {row},{col} is kept clear for the program's text")
        self.cells[row - 1][col - 1] = (ch, fg, bg)

    def get(self, row, col):
        return self.cells[row - 1][col - 1]

    def put(self, row, col, text, fg, bg=BLACK):
        for i, ch in enumerate(text):
            self.set(row, col + i, ch, fg, bg)

    def fill(self, top, left, bottom, right, bg):
        """Blanks a rectangle in a background colour."""
        for row in range(top, bottom + 1):
            for col in range(left, right + 1):
                self.set(row, col, ' ', LGREY, bg)

    def centre(self, row, text, fg, left=1, right=COLS - 1):
        """Writes text centred between columns left and right; gives its column."""
        col = left + (right - left + 1 - len(text)) // 2
        self.put(row, col, text, fg)
        return col

    def plain_rows(self):
        """The characters of each row, trailing blanks cut."""
        return [''.join(ch for ch, _, _ in row).rstrip() for row in self.cells]

    def has_backgrounds(self):
        return any(bg != BLACK for row in self.cells for _, _, bg in row)


# ----------------------------------------------------------------- encoder

def is_blank(cell):
    ch, _, bg = cell
    return ch == ' ' and bg == BLACK


def row_segment(canvas, row, colour, black_known):
    """The bytes that draw one row from its first to its last mark, or b''.
    Blanks on black are skipped with a cursor move, unless a few blanks are
    shorter and the current background is black. black_known: the
    background is black at the start of the row (the picture has no other)."""
    marks = [c for c in range(1, COLS) if not is_blank(canvas.get(row, c))]
    if not marks:
        return b''
    out = bytearray(f"\x1b[{row};{marks[0]}H".encode())
    fg_now = None              # unknown at the start of every row
    bg_now = BLACK if black_known else None
    col = marks[0]
    while col <= marks[-1]:
        cell = canvas.get(row, col)
        if is_blank(cell):
            run = 1
            while is_blank(canvas.get(row, col + run)):
                run += 1
            skip = f"\x1b[{run}C".encode()
            spaces_stay_black = not colour or bg_now == BLACK
            out += b' ' * run if spaces_stay_black and run <= len(skip) else skip
            col += run
            continue
        ch, fg, bg = cell
        if colour:
            if ch != ' ' and fg != fg_now:
                out.append(FG_CODE_BASE + fg)
                fg_now = fg
                if fg < 8:
                    bg_now = BLACK      # the dim codes begin with "0;"
            if bg != bg_now:
                out.append(BG_CODE_BASE + bg)
                bg_now = bg
        out += ch.encode('cp437')
        col += 1
    return bytes(out)


def file_lines(canvas, colour, home_at_end=False):
    """Packs the rows into as few shown-file lines as fit under MAX_LINE; a
    colour picture begins on a clean black screen (a plain one has had it
    cleared by the program). The door ends every line with a line feed: a
    line that leaves the cursor on the bottom row sends it home first, or
    the text area scrolls. home_at_end sends it home after the last line
    too, so that the program's next text never lands under the picture."""
    black_known = not canvas.has_backgrounds()
    lines = [bytearray([CODE_RESET, CODE_CLEAR_SCREEN]) if colour else bytearray()]
    last_rows = [0]
    for row in range(1, ROWS + 1):
        seg = row_segment(canvas, row, colour, black_known)
        if not seg:
            continue
        if len(lines[-1]) + len(seg) > MAX_LINE - 8:
            lines.append(bytearray())
            last_rows.append(0)
        lines[-1] += seg
        last_rows[-1] = row
    for line, row in zip(lines, last_rows):
        if row == ROWS:
            line += CURSOR_HOME
    if colour:
        lines[-1].append(CODE_RESET)
    if home_at_end:
        lines[-1] += CURSOR_HOME
    if any(len(line) > MAX_LINE for line in lines):
        raise ValueError("a picture line is too long")
    if len(lines) > MAX_LINES:
        raise ValueError("the picture has too many lines")
    if not colour:
        check_plain(lines)
    return [bytes(line) for line in lines]


def file_bytes(lines):
    """A shown file: every line ended with CR LF."""
    return b''.join(line + b"\r\n" for line in lines)


# ------------------------------------------------------------ command line

def generator_main(doc, files, show):
    """The command line of a generator: writes each of files (name: a function
    that gives the file's bytes) into data/ or --out DIR, or with --show calls
    show() to print the pictures as plain text."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--out', default=os.path.join(here, '..', 'data'))
    parser.add_argument('--show', action='store_true', help="print the pictures as plain text")
    args = parser.parse_args()

    if args.show:
        show()
        return 0
    for name, make in files.items():
        with open(os.path.join(args.out, name), 'wb') as f:
            f.write(make())
    return 0
