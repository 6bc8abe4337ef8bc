#!/usr/bin/env python3
"""Draws the play-screen backgrounds data/QRVL.ANS (colour) and data/QRVL.ASC
(plain) for an 80 x 25 screen in code page 437.

The picture is composed on an 80 x 23 canvas; the two rows below belong to
the sysop's status bar. Each file line places the cursor itself, so the
picture never scrolls, whatever the door sends between lines.

The program writes over the picture at fixed places, and the picture leaves
them ready:

- row 1, the title line: left blank;
- row 4 from columns 5, 24 and 44, each board's status (14 columns, on
  black): left blank, with a label for each board above it on row 3;
- rows 9, 11 and 13 from columns 7, 26 and 46, a row of a board as a
  nine-column run of three cells with a vertical bar between them, bright
  white on blue: the picture draws the same run with the bars, the grid
  lines on rows 10 and 12, the column letters above and row numbers to the
  left, so that callers can read moves such as B2 off the screen;
- the panel on the right, bright white on brown: player 1 and player 2 at
  column 66 of rows 4 and 5 (12 columns), the move number, the date of the
  last move and the shift style at column 69 of rows 7, 10 and 13
  (10 columns): the picture draws the panel's frame and labels and leaves
  these places blank in the panel colour;
- rows 17 to 23, prompts, messages and the notice box: left blank.

    python3 scripts/make_play_screen.py              # writes into data/
    python3 scripts/make_play_screen.py --out DIR    # writes into DIR
    python3 scripts/make_play_screen.py --show       # prints the plain picture

Only the standard library is used and the output is the same on every run.
"""

import sys

from picture import (BLACK, BLUE, BROWN, COLS, DGREY, LCYAN, LGREY, ROWS, WHITE, YELLOW, Canvas,
                     file_bytes, file_lines, generator_main)

# The boards: first cell column of each (cells at +0, +4, +8), the rows of
# their cells and the status column above them.
BOARD_COLUMNS = (7, 26, 46)
CELL_ROWS = (9, 11, 13)
LINE_ROWS = (10, 12)
STATUS_COLUMNS = (5, 24, 44)
STATUS_ROW, STATUS_WIDTH = 4, 14

# The panel: its frame, and where the program writes its values.
PANEL_LEFT, PANEL_RIGHT, PANEL_TOP, PANEL_BOTTOM = 60, 79, 3, 15
NAME_COLUMN, NAME_WIDTH = 66, 12
VALUE_COLUMN, VALUE_WIDTH = 69, 10
NAME_ROWS = (4, 5)
VALUE_ROWS = (7, 10, 13)

# Areas the program writes over: (row, first column, last column), 1-based.
# Nothing may be drawn there but blanks (in the panel: blanks on brown).
KEEP_CLEAR = ([(1, 1, 80)]
              + [(STATUS_ROW, c, c + STATUS_WIDTH - 1) for c in STATUS_COLUMNS]
              + [(r, NAME_COLUMN, NAME_COLUMN + NAME_WIDTH - 1) for r in NAME_ROWS]
              + [(r, VALUE_COLUMN, VALUE_COLUMN + VALUE_WIDTH - 1) for r in VALUE_ROWS]
              + [(r, 1, 80) for r in range(17, ROWS + 1)])


# -------------------------------------------------------------- the boards

def draw_board(canvas, number, colour):
    """Board number 1..3: label, grid, column letters and row numbers."""
    first = BOARD_COLUMNS[number - 1]
    cells = [first, first + 4, first + 8]
    bars = [first + 2, first + 6]
    status = STATUS_COLUMNS[number - 1]

    # Row 3: the label, ruled out to the width of the status below it.
    label = f"Board {number} "
    canvas.put(3, status, label, LCYAN)
    canvas.put(3, status + len(label), '─' * (STATUS_WIDTH - len(label)), BLUE)

    for letter, col in zip("ABC", cells):
        canvas.set(7, col, letter, YELLOW)
    for digit, row in zip("123", CELL_ROWS):
        canvas.set(row, first - 2, digit, YELLOW)

    if colour:
        # A blue slab one column wider than the cells on each side, with half
        # a row above and below, and a dark shadow to its lower right.
        left, right = first - 1, first + 9
        for col in range(left, right + 1):
            canvas.set(8, col, '▄', BLUE)
            if col == left:
                canvas.set(14, col, '▀', BLUE)
            else:
                canvas.set(14, col, '▄', DGREY, BLUE)   # the shadow under the slab
        canvas.fill(CELL_ROWS[0], left, CELL_ROWS[-1], right, BLUE)
        for row in range(CELL_ROWS[0], 15):
            canvas.set(row, right + 1, '█', DGREY)
        span = range(first, first + 9)
        grid_fg, grid_bg = WHITE, BLUE
    else:
        # Without colour the lines run the full width of the three cells.
        span = range(first - 1, first + 10)
        grid_fg, grid_bg = LGREY, BLACK

    for row in CELL_ROWS:
        for col in bars:
            canvas.set(row, col, '│', grid_fg, grid_bg)
    for row in LINE_ROWS:
        for col in span:
            canvas.set(row, col, '┼' if col in bars else '─', grid_fg, grid_bg)


# --------------------------------------------------------------- the panel

def draw_panel(canvas, colour):
    """The information panel: a double frame, labels left of the values."""
    bg = BROWN if colour else BLACK
    frame = YELLOW
    label = BLACK if colour else LGREY
    left, right, top, bottom = PANEL_LEFT, PANEL_RIGHT, PANEL_TOP, PANEL_BOTTOM
    width = right - left - 1

    canvas.fill(top, left, bottom, right, bg)
    title = " Game Info "
    before = (width - len(title)) // 2
    canvas.put(top, left, '╔' + '═' * before, frame, bg)
    canvas.put(top, left + 1 + before, title, WHITE, bg)
    canvas.put(top, left + 1 + before + len(title), '═' * (width - before - len(title)) + '╗', frame, bg)
    for row in range(top + 1, bottom):
        canvas.set(row, left, '║', frame, bg)
        canvas.set(row, right, '║', frame, bg)
    canvas.put(bottom, left, '╚' + '═' * width + '╝', frame, bg)
    for row in (6, 9, 12):
        canvas.put(row, left, '╟' + '─' * width + '╢', frame, bg)

    text_col = left + 2
    for row, text in zip(NAME_ROWS, ("X:", "O:")):
        canvas.put(row, text_col, text, label, bg)
    for row, text in zip(VALUE_ROWS, ("Move:", "Last:", "Style:")):
        canvas.put(row, text_col, text, label, bg)


# ------------------------------------------------------------- the picture

HELP = [("Type a move like ", LGREY), ("B2", YELLOW), (".   ", LGREY),
        ("!", YELLOW), (" redraws   ", LGREY), ("M", YELLOW), (" message   ", LGREY),
        ("R", YELLOW), (" resign   ", LGREY), ("Q", YELLOW), (" quit", LGREY)]
HELP_ROW = 16


def compose(colour):
    """The whole picture; colour adds what a plain screen cannot show."""
    canvas = Canvas(KEEP_CLEAR)
    for number in (1, 2, 3):
        draw_board(canvas, number, colour)
    draw_panel(canvas, colour)

    text = ''.join(part for part, _ in HELP)
    col = 1 + (COLS - 1 - len(text)) // 2
    for part, fg in HELP:
        canvas.put(HELP_ROW, col, part, fg)
        col += len(part)
    return canvas


# ------------------------------------------------------------ file writing

def picture_file(colour):
    # The program writes on after the picture: the cursor goes home at its end.
    return file_bytes(file_lines(compose(colour), colour, home_at_end=True))


def show():
    print('\n'.join(compose(colour=False).plain_rows()))


def main():
    return generator_main(__doc__, {"QRVL.ANS": lambda: picture_file(True),
                                    "QRVL.ASC": lambda: picture_file(False)}, show)


if __name__ == '__main__':
    sys.exit(main())
