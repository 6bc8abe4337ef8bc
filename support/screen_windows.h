// Local-screen operations that send nothing to the caller: cursor shape and
// position, direct writes, saved rectangles and framed boxes.
#pragma once

#include <cstdint>
#include <string>

struct CursorShape {
    std::uint8_t start = 6;
    std::uint8_t end = 7;
};

struct CursorPosition {
    std::uint8_t column = 1;  // 1-based
    std::uint8_t row = 1;     // 1-based
};

void screen_windows_init();  // empties the saved-region stack

void set_cursor_shape(std::uint8_t start, std::uint8_t end);
void hide_cursor();
CursorShape get_cursor_shape();
void restore_cursor_shape(CursorShape shape);
CursorPosition save_cursor_position();
void restore_cursor_position(CursorPosition position);
// Moves the local cursor (1-based).
void move_cursor(int column, int row);

std::uint8_t read_screen_char();

// Writes a text with one attribute at a 0-based position, straight into the
// screen; it runs on into the next row past column 79.
void fast_write(int column, int row, std::uint8_t attr, const std::string& text);

void save_region(int x1, int y1, int x2, int y2);
void restore_region(int x1, int y1, int x2, int y2);
int saved_region_depth();

void draw_box(int x1, int y1, int x2, int y2, std::uint8_t foreground, std::uint8_t background);
