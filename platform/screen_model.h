// The PC's 80 x 25 text screen as data: cells of a CP437 character and a PC
// attribute, the cursor and its shape. Knows nothing of terminals or output.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// A place on the screen, counted from 1 as the door and ANSI sequences count
// it: column 1 to 80, row 1 to 25.
struct ScreenPos {
    int column = 1;
    int row = 1;
    bool operator==(const ScreenPos&) const = default;
};

// The text cursor's first and last scan lines; 255 and 255 hide it.
struct CursorShape {
    std::uint8_t start = 6;
    std::uint8_t end = 7;
    bool operator==(const CursorShape&) const = default;
};

constexpr CursorShape kHiddenCursor{255, 255};

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const ScreenCell&) const = default;
};

using ScreenRow = std::array<ScreenCell, kScreenColumns>;
using ScreenGrid = std::array<ScreenRow, kScreenRows>;

struct ScreenModel {
    ScreenGrid cells{};  // reached by place through cell_at and row_at
    ScreenPos cursor;
    CursorShape cursor_shape;
    bool operator==(const ScreenModel&) const = default;
};

bool on_screen(ScreenPos at);

// A place's cell, and a row's cells: the one place where a position becomes
// an index of the grid. The place must be on the screen.
ScreenCell& cell_at(ScreenGrid& grid, ScreenPos at);
const ScreenCell& cell_at(const ScreenGrid& grid, ScreenPos at);
const ScreenRow& row_at(const ScreenGrid& grid, int row);
const ScreenCell& cell_at(const ScreenRow& row, int column);

// Every cell blank in attr; the cursor stays where it is.
void model_clear(ScreenModel& model, std::uint8_t attr);

// Scrolls rows top..bottom (inclusive) up by one line; the freed row is
// filled with blanks in fill_attr. The cursor stays where it is.
void model_scroll_up(ScreenModel& model, int top, int bottom, std::uint8_t fill_attr);

// Writes the characters of text in attr into consecutive cells from a place,
// running on into the next row past column 80; nothing goes past the last
// cell of the screen. The cursor stays where it is.
void model_put_text(ScreenModel& model, ScreenPos at, std::uint8_t attr, const std::string& text);

// Moves the cursor, kept on the screen.
void model_move_cursor(ScreenModel& model, ScreenPos at);

// Writes one glyph at the cursor and moves the cursor on, wrapping at the
// right edge and scrolling the whole screen at the bottom like a teletype.
void model_put_glyph(ScreenModel& model, std::uint8_t ch, std::uint8_t attr);

// Line feed at the cursor: next row, scrolling the whole screen at the bottom.
void model_line_feed(ScreenModel& model, std::uint8_t fill_attr);

bool model_cursor_hidden(const ScreenModel& model);

// The characters of one row as text, trailing blanks kept.
std::string model_row_text(const ScreenModel& model, int row);
