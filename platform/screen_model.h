// The PC's 80 x 25 text screen as data: cells of a CP437 character and a PC
// attribute, the cursor and its shape. Knows nothing of terminals or output.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const ScreenCell&) const = default;
};

using ScreenGrid = std::array<std::array<ScreenCell, kScreenColumns>, kScreenRows>;

struct ScreenModel {
    ScreenGrid cells{};
    int cursor_col = 0;  // 0-based
    int cursor_row = 0;  // 0-based
    std::uint8_t cursor_start = 6;  // scan lines; start and end 255 hide it
    std::uint8_t cursor_end = 7;
};

void model_clear(ScreenModel& model, std::uint8_t attr);

// Scrolls rows top..bottom (0-based, inclusive) up by one line; the freed row
// is filled with blanks in fill_attr.
void model_scroll_up(ScreenModel& model, int top, int bottom, std::uint8_t fill_attr);

// Writes one glyph at the cursor and moves the cursor on, wrapping at the
// right edge and scrolling the whole screen at the bottom like a teletype.
void model_put_glyph(ScreenModel& model, std::uint8_t ch, std::uint8_t attr);

// Line feed at the cursor: next row, scrolling the whole screen at the bottom.
void model_line_feed(ScreenModel& model, std::uint8_t fill_attr);

bool model_cursor_hidden(const ScreenModel& model);

// The characters of one row (0-based) as text, trailing blanks kept.
std::string model_row_text(const ScreenModel& model, int row);
