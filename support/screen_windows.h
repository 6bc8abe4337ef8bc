// Local-screen operations that send nothing to the caller: cursor shape and
// position, direct writes, saved rectangles and framed boxes. Places and
// rectangles count from 1 (column 1 to 80, row 1 to 25).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen_model.h"

// Rectangles of the local screen saved to be put back, the latest on top.
constexpr int kRegionStackSize = 6;

struct SavedRegion {
    ScreenPos cursor;
    ScreenGrid cells{};
};

struct RegionStack {
    std::array<SavedRegion, kRegionStackSize> entries;
    int depth = 0;
};

void set_cursor_shape(std::uint8_t start, std::uint8_t end);
void hide_cursor();
CursorShape get_cursor_shape();
void restore_cursor_shape(CursorShape shape);
ScreenPos save_cursor_position();
void restore_cursor_position(ScreenPos position);
// Moves the local cursor, kept on the screen.
void move_cursor(ScreenPos at);

std::uint8_t read_screen_char();

// Writes a text with one attribute straight into the screen, cut to 80
// characters; it runs on into the next row past column 80.
void fast_write(ScreenPos at, std::uint8_t attr, const std::string& text);

// Columns x1 to x2 of rows y1 to y2, inclusive, pushed on the stack (nothing
// when it is full), and put back from its top (nothing when it is empty).
void save_region(RegionStack& regions, int x1, int y1, int x2, int y2);
void restore_region(RegionStack& regions, int x1, int y1, int x2, int y2);
int saved_region_depth(const RegionStack& regions);

void draw_box(int x1, int y1, int x2, int y2, std::uint8_t foreground, std::uint8_t background);
