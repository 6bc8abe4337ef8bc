#include "support/screen_windows.h"

#include <algorithm>
#include <array>

#include "platform/console.h"

namespace {

constexpr int kStackSize = 6;
constexpr std::uint8_t kShadowAttr = 0x08;

struct SavedRegion {
    CursorPosition cursor;
    ScreenGrid cells{};
};

struct RegionStack {
    std::array<SavedRegion, kStackSize> entries;
    int depth = 0;
};

RegionStack regions;

bool on_screen(int column, int row) {
    return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

ScreenCell cell_at(int column, int row) {
    return console_screen().cells[row - 1][column - 1];
}

}  // namespace

void screen_windows_init() { regions.depth = 0; }

void set_cursor_shape(std::uint8_t start, std::uint8_t end) {
    ScreenModel& model = console_screen();
    model.cursor_start = start;
    model.cursor_end = end;
}

void hide_cursor() { set_cursor_shape(255, 255); }

CursorShape get_cursor_shape() {
    const ScreenModel& model = console_screen();
    return CursorShape{model.cursor_start, model.cursor_end};
}

void restore_cursor_shape(CursorShape shape) { set_cursor_shape(shape.start, shape.end); }

CursorPosition save_cursor_position() {
    const ScreenModel& model = console_screen();
    return CursorPosition{static_cast<std::uint8_t>(model.cursor_col + 1),
                          static_cast<std::uint8_t>(model.cursor_row + 1)};
}

void restore_cursor_position(CursorPosition position) { move_cursor(position.column, position.row); }

void move_cursor(int column, int row) {
    ScreenModel& model = console_screen();
    model.cursor_col = std::clamp(column, 1, kScreenColumns) - 1;
    model.cursor_row = std::clamp(row, 1, kScreenRows) - 1;
}

std::uint8_t read_screen_char() {
    const ScreenModel& model = console_screen();
    return model.cells[model.cursor_row][model.cursor_col].ch;
}

void fast_write(int column, int row, std::uint8_t attr, const std::string& text) {
    ScreenModel& model = console_screen();
    int offset = row * kScreenColumns + column;
    const std::size_t length = std::min<std::size_t>(text.size(), kScreenColumns);
    for (std::size_t i = 0; i < length; ++i, ++offset) {
        if (offset < 0 || offset >= kScreenColumns * kScreenRows) break;
        model.cells[offset / kScreenColumns][offset % kScreenColumns] =
            ScreenCell{static_cast<std::uint8_t>(text[i]), attr};
    }
}

void save_region(int x1, int y1, int x2, int y2) {
    if (regions.depth >= kStackSize) return;
    SavedRegion& entry = regions.entries[regions.depth++];
    entry.cursor = save_cursor_position();
    const CursorShape shape = get_cursor_shape();
    hide_cursor();
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (on_screen(x, y)) entry.cells[y - 1][x - 1] = cell_at(x, y);
        }
    }
    restore_cursor_position(entry.cursor);
    restore_cursor_shape(shape);
}

void restore_region(int x1, int y1, int x2, int y2) {
    if (regions.depth == 0) return;  // nothing saved: leave the screen alone
    const SavedRegion& entry = regions.entries[regions.depth - 1];
    const CursorShape shape = get_cursor_shape();
    hide_cursor();
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (!on_screen(x, y)) continue;
            const ScreenCell& cell = entry.cells[y - 1][x - 1];
            fast_write(x - 1, y - 1, cell.attr, std::string(1, static_cast<char>(cell.ch)));
        }
    }
    restore_cursor_position(entry.cursor);
    restore_cursor_shape(shape);
    --regions.depth;
}

int saved_region_depth() { return regions.depth; }

namespace {

void darken_cell(int column, int row) {
    if (!on_screen(column, row)) return;
    move_cursor(column, row);
    const std::uint8_t ch = read_screen_char();
    fast_write(column - 1, row - 1, kShadowAttr, std::string(1, static_cast<char>(ch)));
}

}  // namespace

void draw_box(int x1, int y1, int x2, int y2, std::uint8_t foreground, std::uint8_t background) {
    const auto attr = static_cast<std::uint8_t>(foreground + 16 * background);
    const int inside = std::max(0, x2 - x1 - 1);
    const CursorShape shape = get_cursor_shape();
    hide_cursor();
    fast_write(x1 - 1, y1 - 1, attr, "\xc9" + std::string(inside, '\xcd') + "\xbb");
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        fast_write(x1 - 1, y - 1, attr, "\xba" + std::string(inside, ' ') + "\xba");
        darken_cell(x2 + 1, y);
    }
    fast_write(x1 - 1, y2 - 1, attr, "\xc8" + std::string(inside, '\xcd') + "\xbc");
    darken_cell(x2 + 1, y2);
    if (y2 + 1 <= kScreenRows) {
        std::string shadow;
        for (int c = x1 + 1; c <= std::min(x2 + 1, kScreenColumns); ++c) {
            move_cursor(c, y2 + 1);
            shadow += static_cast<char>(read_screen_char());
        }
        fast_write(x1, y2, kShadowAttr, shadow);
    }
    restore_cursor_shape(shape);
}
