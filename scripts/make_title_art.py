#!/usr/bin/env python3
"""Draws the title pictures data/qrvltitl.ans (colour) and data/qrvltitl.asc
(plain) for an 80 x 25 screen in code page 437.

The picture is composed on an 80 x 23 canvas; the two rows below belong to
the sysop's status bar. Each file line places the cursor itself, so the
picture never scrolls, whatever the door sends between lines, and the door's
one-byte colour codes keep every line well under 255 bytes.

The program writes its title at row 1 and its notice at row 2 from column
49, and its key prompt at row 23 from column 26: those areas stay empty.

    python3 scripts/make_title_art.py              # writes into data/
    python3 scripts/make_title_art.py --out DIR    # writes into DIR
    python3 scripts/make_title_art.py --show       # prints the plain picture

Only the standard library is used and the output is the same on every run.
"""

import sys

from picture import (BLUE, COLS, CYAN, DGREY, LBLUE, LCYAN, LGREY, WHITE, YELLOW, Canvas, file_bytes,
                     file_lines, generator_main)

# Areas the program writes over: (row, first column, last column), 1-based.
KEEP_CLEAR = [(1, 49, 80), (2, 49, 80), (23, 26, 80)]


# ------------------------------------------------------------ pixel drawing

# Pixel art is drawn in half blocks: one pixel is one column wide and half a
# text row high, which is close to square on a PC screen.
HALF_BLOCKS = {(False, False): ' ', (True, False): '▀', (False, True): '▄', (True, True): '█'}


def draw_pixels(canvas, top, left, bitmap, colours, shadow=None, shadow_char=None, y_offset=0):
    """Draws a bitmap (strings of '#' and '.') with its upper left corner at
    text cell (top, left), y_offset pixels down. colours gives the colour of
    each text row. shadow, a colour, adds a drop shadow one pixel to the right
    and one down, in half blocks or, where shadow_char is given, in whole
    cells of that character; a cell shared with the face shows the face."""
    height = len(bitmap) + y_offset
    width = max(len(line) for line in bitmap)

    def lit(x, y):
        y -= y_offset
        return 0 <= y < len(bitmap) and 0 <= x < len(bitmap[y]) and bitmap[y][x] == '#'

    extra = 1 if shadow is not None else 0
    for text_row in range((height + extra + 1) // 2):
        upper, lower = 2 * text_row, 2 * text_row + 1
        for x in range(width + extra):
            face = (lit(x, upper), lit(x, lower))
            shade = (lit(x - 1, upper - 1), lit(x - 1, lower - 1)) if extra else (False, False)
            if any(face):
                canvas.set(top + text_row, left + x, HALF_BLOCKS[face], colours[text_row])
            elif any(shade):
                canvas.set(top + text_row, left + x, shadow_char or HALF_BLOCKS[shade], shadow)


# ---------------------------------------------------------------- the logo

# Eight pixels high (four text rows), strokes two pixels thick.
FONT = {
    'Q': [".#####.",
          "#######",
          "##...##",
          "##...##",
          "##...##",
          "##.####",
          "####.##",
          ".####.##"],
    'U': ["##...##",
          "##...##",
          "##...##",
          "##...##",
          "##...##",
          "##...##",
          "#######",
          ".#####."],
    'O': [".#####.",
          "#######",
          "##...##",
          "##...##",
          "##...##",
          "##...##",
          "#######",
          ".#####."],
    'R': ["######.",
          "#######",
          "##...##",
          "#######",
          "######.",
          "##.##..",
          "##..##.",
          "##...##"],
    'V': ["##...##",
          "##...##",
          "##...##",
          "##...##",
          ".##.##.",
          ".##.##.",
          "..###..",
          "...#..."],
    'A': [".#####.",
          "#######",
          "##...##",
          "#######",
          "#######",
          "##...##",
          "##...##",
          "##...##"],
    'L': ["##.....",
          "##.....",
          "##.....",
          "##.....",
          "##.....",
          "##.....",
          "#######",
          "#######"],
    'E': ["#######",
          "#######",
          "##.....",
          "#####..",
          "#####..",
          "##.....",
          "#######",
          "#######"],
}


def word_bitmap(word, gap):
    """The pixel rows of a word set in FONT, letters gap pixels apart."""
    height = len(FONT[word[0]])
    rows = [''] * height
    for i, letter in enumerate(word):
        glyph = FONT[letter]
        width = max(len(line) for line in glyph)
        for y in range(height):
            rows[y] += ('.' * gap if i else '') + glyph[y].ljust(width, '.')
    return rows


# -------------------------------------------------------------- the boards

# Pieces are five pixels square, drawn one pixel down in a cell of three text
# rows, so that they sit midway between the grid lines.
PIECES = {
    'X': ["#...#",
          ".#.#.",
          "..#..",
          ".#.#.",
          "#...#"],
    'O': [".###.",
          "#...#",
          "#...#",
          "#...#",
          ".###."],
}
CELL_W, CELL_H = 7, 3
BOARD_W, BOARD_H = 3 * CELL_W + 2, 3 * CELL_H + 2


def cell_origin(top, left, cell):
    """Upper left text cell of board cell 1..9 (numbered row by row)."""
    row, col = divmod(cell - 1, 3)
    return top + row * (CELL_H + 1), left + col * (CELL_W + 1)


def draw_grid(canvas, top, left, colour):
    """The four lines of a board; there is no outer frame."""
    for r in range(BOARD_H):
        for c in range(BOARD_W):
            on_v = c % (CELL_W + 1) == CELL_W
            on_h = r % (CELL_H + 1) == CELL_H
            if on_v or on_h:
                canvas.set(top + r, left + c, '┼' if on_v and on_h else '│' if on_v else '─', colour)


def draw_piece(canvas, top, left, cell, piece, colour):
    y, x = cell_origin(top, left, cell)
    draw_pixels(canvas, y, x + 1, PIECES[piece], [colour] * CELL_H, y_offset=1)


def draw_shift_mark(canvas, top, left, source, target, colour):
    """An arrow on the grid line that a piece crosses from source to target."""
    sy, sx = cell_origin(top, left, source)
    ty, tx = cell_origin(top, left, target)
    if ty > sy:
        canvas.put(sy + CELL_H, sx + 2, "▀▄▀", colour)
    elif tx > sx:
        canvas.set(sy + 1, sx + CELL_W, '»', colour)
    else:
        canvas.set(sy + 1, sx - 1, '«', colour)


# ------------------------------------------------------------- the picture

def compose(colour):
    """The whole picture; colour adds the touches a plain screen cannot show."""
    canvas = Canvas(KEEP_CLEAR)

    # Rows 1 and 2: a streak that races towards the program's title, its
    # tail breaking up and fading behind it.
    streak = "#...#..#..##.##.###" + "#" * 27
    fade = [DGREY, BLUE, BLUE, LBLUE, LBLUE, CYAN, CYAN, LCYAN, LCYAN, WHITE]
    for i, mark in enumerate(streak):
        if mark == '#':
            shade = fade[i * len(fade) // len(streak)]
            canvas.set(1, 2 + i, '▄', shade)
            canvas.set(2, 2 + i, '▀', shade)

    logo = word_bitmap("QUORVALE", gap=2)
    logo_w = max(len(line) for line in logo) + 1
    # Without colour a half-block shadow would melt into the letters; a
    # light shade keeps them apart.
    draw_pixels(canvas, 4, 1 + (COLS - 1 - logo_w) // 2, logo,
                colours=[WHITE, LCYAN, LCYAN, CYAN], shadow=BLUE,
                shadow_char=None if colour else '░')

    # Three boards of one game under the Volly shift, each showing one step
    # of its snake (right along the top row, down at the right, left along
    # the middle row): the piece in the target cell has just left the faded
    # one in the source cell.
    boards = [(".XO.X.O..", 1, 2), ("OX...OX..", 3, 6), ("X..OX...O", 6, 5)]
    gap = 3
    first = 1 + (COLS - 1 - 3 * BOARD_W - 2 * gap) // 2
    piece_colours = {'X': YELLOW, 'O': LCYAN}
    for i, (layout, source, target) in enumerate(boards):
        top, left = 10, first + i * (BOARD_W + gap)
        draw_grid(canvas, top, left, BLUE)
        for cell, piece in enumerate(layout, start=1):
            if piece != '.':
                draw_piece(canvas, top, left, cell, piece, piece_colours[piece])
        if colour:
            draw_piece(canvas, top, left, source, layout[target - 1], DGREY)
            draw_shift_mark(canvas, top, left, source, target, WHITE)

    tagline = [("Three boards. ", WHITE), ("Nine cells. ", WHITE),
               ("Every round, the pieces ", LGREY), ("shift.", YELLOW)]
    col = canvas.centre(21, ''.join(text for text, _ in tagline), LGREY)
    for text, shade in tagline:
        canvas.put(21, col, text, shade)
        col += len(text)

    # Row 23: a thinner streak towards the key prompt.
    streak = "-..-..--.-" + "-" * 13
    fade = [DGREY, BLUE, LBLUE, LCYAN]
    for i, mark in enumerate(streak):
        if mark == '-':
            canvas.set(23, 25 - len(streak) + i, '─', fade[i * len(fade) // len(streak)])
    return canvas


# ------------------------------------------------------------ file writing

def show():
    print('\n'.join(compose(colour=False).plain_rows()))


def main():
    return generator_main(__doc__, {
        "qrvltitl.ans": lambda: file_bytes(file_lines(compose(colour=True), colour=True)),
        "qrvltitl.asc": lambda: file_bytes(file_lines(compose(colour=False), colour=False)),
    }, show)


if __name__ == '__main__':
    sys.exit(main())
