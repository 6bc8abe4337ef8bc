/*
 * Keeps a text screen in memory: a grid of cells, each a character with its attribute, and a
 * cursor. Glyphs land at the cursor, which wraps at the right edge through a line feed, and a line
 * feed on the last row scrolls the grid instead. Rows and columns count from 1 until index_of
 * turns them into array indexes; the cell lookups check no range, so their callers pass places on
 * the screen.
 */
#include "platform/screen_model.h"

#include <algorithm>

namespace {

// The grid is stored from index 0; places count from 1.
std::size_t index_of(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// Cells in reading order: place <-> number from 0 at the top left.
int cell_number(ScreenPos at) { return (at.row - 1) * kScreenColumns + (at.column - 1); }
// Inverse of cell_number: with 80 columns, number 80 is column 1 of row 2.
ScreenPos place_of(int number) { return ScreenPos{number % kScreenColumns + 1, number / kScreenColumns + 1}; }

ScreenRow& row_at(ScreenGrid& grid, int row) { return grid[index_of(row)]; }

}  // namespace

bool on_screen(ScreenPos at) {
    return at.column >= 1 && at.column <= kScreenColumns && at.row >= 1 && at.row <= kScreenRows;
}

ScreenCell& cell_at(ScreenGrid& grid, ScreenPos at) { return row_at(grid, at.row)[index_of(at.column)]; }

const ScreenCell& cell_at(const ScreenGrid& grid, ScreenPos at) { return cell_at(row_at(grid, at.row), at.column); }

const ScreenRow& row_at(const ScreenGrid& grid, int row) { return grid[index_of(row)]; }

const ScreenCell& cell_at(const ScreenRow& row, int column) { return row[index_of(column)]; }

void model_clear(ScreenModel& model, std::uint8_t attr) {
    for (auto& row : model.cells) row.fill(ScreenCell{' ', attr});
}

void model_scroll_up(ScreenModel& model, int top, int bottom, std::uint8_t fill_attr) {
    if (top < 1 || bottom > kScreenRows || top > bottom) return;
    // Top down, so each row is copied before it is overwritten: for rows 2 to 4, 3 goes to 2, then
    // 4 to 3.
    for (int r = top; r < bottom; ++r) row_at(model.cells, r) = row_at(model.cells, r + 1);
    row_at(model.cells, bottom).fill(ScreenCell{' ', fill_attr});
}

// Runs on from row to row and stops after the last cell; it neither scrolls nor moves the cursor.
void model_put_text(ScreenModel& model, ScreenPos at, std::uint8_t attr, const std::string& text) {
    int number = cell_number(at);
    for (const char c : text) {
        if (number < 0 || number >= kScreenColumns * kScreenRows) break;
        cell_at(model.cells, place_of(number++)) = ScreenCell{static_cast<std::uint8_t>(c), attr};
    }
}

void model_move_cursor(ScreenModel& model, ScreenPos at) {
    model.cursor = ScreenPos{std::clamp(at.column, 1, kScreenColumns), std::clamp(at.row, 1, kScreenRows)};
}

// Keeps the column; a carriage return is the caller's business.
void model_line_feed(ScreenModel& model, std::uint8_t fill_attr) {
    if (model.cursor.row < kScreenRows) {
        ++model.cursor.row;
    } else {
        model_scroll_up(model, 1, kScreenRows, fill_attr);
    }
}

void model_put_glyph(ScreenModel& model, std::uint8_t ch, std::uint8_t attr) {
    cell_at(model.cells, model.cursor) = ScreenCell{ch, attr};
    // The wrap comes at once, so a glyph in the bottom right cell scrolls the screen.
    if (++model.cursor.column > kScreenColumns) {
        model.cursor.column = 1;
        model_line_feed(model, attr);
    }
}

bool model_cursor_hidden(const ScreenModel& model) { return model.cursor_shape == kHiddenCursor; }

std::string model_row_text(const ScreenModel& model, int row) {
    std::string text;
    text.reserve(kScreenColumns);
    for (const ScreenCell& cell : row_at(model.cells, row)) text += static_cast<char>(cell.ch);
    return text;
}
