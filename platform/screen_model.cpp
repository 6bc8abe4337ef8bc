#include "platform/screen_model.h"

void model_clear(ScreenModel& model, std::uint8_t attr) {
    for (auto& row : model.cells) row.fill(ScreenCell{' ', attr});
}

void model_scroll_up(ScreenModel& model, int top, int bottom, std::uint8_t fill_attr) {
    if (top < 0 || bottom >= kScreenRows || top > bottom) return;
    for (int r = top; r < bottom; ++r) model.cells[r] = model.cells[r + 1];
    model.cells[bottom].fill(ScreenCell{' ', fill_attr});
}

void model_line_feed(ScreenModel& model, std::uint8_t fill_attr) {
    if (model.cursor_row < kScreenRows - 1) {
        ++model.cursor_row;
    } else {
        model_scroll_up(model, 0, kScreenRows - 1, fill_attr);
    }
}

void model_put_glyph(ScreenModel& model, std::uint8_t ch, std::uint8_t attr) {
    model.cells[model.cursor_row][model.cursor_col] = ScreenCell{ch, attr};
    if (++model.cursor_col >= kScreenColumns) {
        model.cursor_col = 0;
        model_line_feed(model, attr);
    }
}

bool model_cursor_hidden(const ScreenModel& model) {
    return model.cursor_start == 255 && model.cursor_end == 255;
}

std::string model_row_text(const ScreenModel& model, int row) {
    std::string text;
    text.reserve(kScreenColumns);
    for (const ScreenCell& cell : model.cells[row]) text += static_cast<char>(cell.ch);
    return text;
}
