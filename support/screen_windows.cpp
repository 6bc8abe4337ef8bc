/*
 * Draws on the local screen through the console's calls and reads it back through console_view,
 * with no screen state of its own. Saved rectangles live in a RegionStack that the calling code
 * owns; the corners are not stored, so a restore must name the same ones as its save, latest save
 * first.
 */
#include "support/screen_windows.h"

#include <algorithm>
#include <array>

#include "platform/console.h"

namespace {

constexpr std::uint8_t kShadowAttr = 0x08;

}  // namespace

void set_cursor_shape(std::uint8_t start, std::uint8_t end) { console_set_cursor_shape(CursorShape{start, end}); }

void hide_cursor() { console_set_cursor_shape(kHiddenCursor); }

CursorShape get_cursor_shape() { return console_view().cursor_shape; }

void restore_cursor_shape(CursorShape shape) { console_set_cursor_shape(shape); }

ScreenPos save_cursor_position() { return console_view().cursor; }

void restore_cursor_position(ScreenPos position) { move_cursor(position); }

void move_cursor(ScreenPos at) { console_move_cursor(at); }

std::uint8_t read_screen_char() {
    const ScreenModel& screen = console_view();
    return cell_at(screen.cells, screen.cursor).ch;
}

void fast_write(ScreenPos at, std::uint8_t attr, const std::string& text) {
    console_put_text(at, attr, text.substr(0, kScreenColumns));
}

// Reading the screen moves neither the cursor nor its shape, so a save only
// copies the cells.
void save_region(RegionStack& regions, int x1, int y1, int x2, int y2) {
    if (regions.depth >= kRegionStackSize) return;
    // Cells are kept at their own screen positions, and those outside the rectangle hold whatever
    // an earlier use of the slot left there.
    SavedRegion& entry = regions.entries[regions.depth++];
    const ScreenModel& screen = console_view();
    entry.cursor = screen.cursor;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (on_screen({x, y})) cell_at(entry.cells, {x, y}) = cell_at(screen.cells, {x, y});
        }
    }
}

void restore_region(RegionStack& regions, int x1, int y1, int x2, int y2) {
    if (regions.depth == 0) return;  // nothing saved: leave the screen alone
    const SavedRegion& entry = regions.entries[regions.depth - 1];
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (!on_screen({x, y})) continue;
            const ScreenCell& cell = cell_at(entry.cells, {x, y});
            // Goes cell by cell because neighbouring cells may differ in attribute, and fast_write
            // takes one for its whole text.
            fast_write({x, y}, cell.attr, std::string(1, static_cast<char>(cell.ch)));
        }
    }
    restore_cursor_position(entry.cursor);
    --regions.depth;
}

int saved_region_depth(const RegionStack& regions) { return regions.depth; }

namespace {

// The box's shadow is read under the cursor, which stays on the last cell read.
void darken_cell(ScreenPos at) {
    // Without this test the cursor would be held at the screen's edge and a different cell would
    // be read.
    if (!on_screen(at)) return;
    move_cursor(at);
    fast_write(at, kShadowAttr, std::string(1, static_cast<char>(read_screen_char())));
}

}  // namespace

void draw_box(int x1, int y1, int x2, int y2, std::uint8_t foreground, std::uint8_t background) {
    // The background fills the high four bits: 14 on 1 gives 14 + 16 = 30 (1Eh).
    const auto attr = static_cast<std::uint8_t>(foreground + 16 * background);
    // Columns 10 to 20 leave 9 between the corners. The floor of 0 matters for very narrow boxes,
    // where a negative count would become a huge string length.
    const int inside = std::max(0, x2 - x1 - 1);
    const CursorShape shape = get_cursor_shape();
    // Hidden while the cursor travels over the shadow cells; the shape comes back at the end, the
    // position does not.
    hide_cursor();
    fast_write({x1, y1}, attr, "\xc9" + std::string(inside, '\xcd') + "\xbb");
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        fast_write({x1, y}, attr, "\xba" + std::string(inside, ' ') + "\xba");
        darken_cell({x2 + 1, y});
    }
    fast_write({x1, y2}, attr, "\xc8" + std::string(inside, '\xcd') + "\xbc");
    darken_cell({x2 + 1, y2});
    if (y2 + 1 <= kScreenRows) {
        std::string shadow;
        // For columns 10 to 20 the shadow covers 11 to 21. It stops at column 80, since a longer
        // text would run on into the next row.
        for (int c = x1 + 1; c <= std::min(x2 + 1, kScreenColumns); ++c) {
            move_cursor({c, y2 + 1});
            shadow += static_cast<char>(read_screen_char());
        }
        fast_write({x1 + 1, y2 + 1}, kShadowAttr, shadow);
    }
    restore_cursor_shape(shape);
}
