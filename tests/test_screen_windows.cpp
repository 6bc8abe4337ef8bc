// Direct writes, boxes and saved regions on the console's screen model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "support/screen_windows.h"

namespace {

class ScreenWindows : public testing::Test {
protected:
    void SetUp() override {
        console_init();
        screen_windows_init();
    }

    static ScreenModel& screen() { return console_screen(); }

    // Every cell a letter of its row in its own attribute, so that moved,
    // lost or darkened cells show.
    static void fill_pattern() {
        for (int r = 0; r < kScreenRows; ++r) {
            for (int c = 0; c < kScreenColumns; ++c) {
                screen().cells[r][c] = ScreenCell{static_cast<std::uint8_t>('a' + r), 0x1E};
            }
        }
    }

    static ScreenCell cell(int column, int row) { return screen().cells[row][column]; }  // 0-based
};

TEST_F(ScreenWindows, FastWriteCutsAt80AndRunsIntoTheNextRow) {
    struct Case {
        const char* name;
        int column;
        int row;
        std::string text;
        std::vector<std::pair<int, int>> written;    // 0-based cells that hold text, in order
        std::vector<std::pair<int, int>> untouched;  // cells that keep the pattern
    };
    const std::vector<Case> cases = {
        {"AB at the end of the top row", 79, 0, "AB", {{79, 0}, {0, 1}}, {{78, 0}, {1, 1}}},
        {"81 characters write 80", 0, 3, std::string(80, 'x') + "Y", {{0, 3}, {79, 3}}, {{0, 4}}},
        {"80 from mid-row fill two half rows", 40, 5, std::string(80, 'x'), {{40, 5}, {79, 5}, {0, 6}, {39, 6}}, {{39, 5}, {40, 6}}},
        {"nothing past the last cell", 79, 24, "AB", {{79, 24}}, {{0, 0}}},
        {"an empty text writes nothing", 10, 10, "", {}, {{10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill_pattern();
        move_cursor(5, 5);
        fast_write(c.column, c.row, 0x4F, c.text);
        for (const auto& [col, row] : c.written) {
            EXPECT_EQ(cell(col, row).attr, 0x4F) << col << "," << row;
        }
        EXPECT_EQ(cell(c.column, c.row).ch, c.text.empty() ? 'a' + c.row : c.text[0]);
        for (const auto& [col, row] : c.untouched) {
            EXPECT_EQ(cell(col, row), (ScreenCell{static_cast<std::uint8_t>('a' + row), 0x1E})) << col << "," << row;
        }
        EXPECT_EQ(screen().cursor_col, 4) << "fast_write leaves the cursor";
        EXPECT_EQ(screen().cursor_row, 4);
    }
}

TEST_F(ScreenWindows, ReadScreenCharReadsUnderTheCursor) {
    fast_write(9, 4, 0x70, "Q");
    move_cursor(10, 5);
    EXPECT_EQ(read_screen_char(), 'Q');
    move_cursor(11, 5);
    EXPECT_EQ(read_screen_char(), ' ');
}

// The local game's pop-up box over a full screen.
TEST_F(ScreenWindows, DrawBoxFrameAndShadow) {
    fill_pattern();
    set_cursor_shape(6, 7);
    draw_box(2, 10, 78, 12, 15, 1);

    const std::string top = "\xc9" + std::string(75, '\xcd') + "\xbb";
    const std::string middle = "\xba" + std::string(75, ' ') + "\xba";
    const std::string bottom = "\xc8" + std::string(75, '\xcd') + "\xbc";
    const std::vector<std::pair<int, std::string>> frame = {{9, top}, {10, middle}, {11, bottom}};
    for (const auto& [row, text] : frame) {
        for (int i = 0; i < 77; ++i) {
            EXPECT_EQ(cell(1 + i, row), (ScreenCell{static_cast<std::uint8_t>(text[i]), 0x1F})) << 1 + i << "," << row;
        }
        EXPECT_EQ(cell(0, row).attr, 0x1E) << "left of the box, row " << row;
    }

    const ScreenCell pattern_top{'a' + 9, 0x1E};
    EXPECT_EQ(cell(78, 9), pattern_top) << "no shadow beside the top row";
    for (const int row : {10, 11}) {
        EXPECT_EQ(cell(78, row), (ScreenCell{static_cast<std::uint8_t>('a' + row), 0x08})) << row;
        EXPECT_EQ(cell(79, row).attr, 0x1E) << row;
    }
    for (int col = 0; col < kScreenColumns; ++col) {
        const bool shadowed = col >= 2 && col <= 78;
        EXPECT_EQ(cell(col, 12), (ScreenCell{'a' + 12, static_cast<std::uint8_t>(shadowed ? 0x08 : 0x1E)})) << col;
    }
    EXPECT_EQ(cell(2, 13).attr, 0x1E);

    EXPECT_EQ(screen().cursor_col, 78) << "the cursor stays on the last cell read";
    EXPECT_EQ(screen().cursor_row, 12);
    EXPECT_EQ(get_cursor_shape().start, 6);
    EXPECT_EQ(get_cursor_shape().end, 7);
}

TEST_F(ScreenWindows, DrawBoxAtTheScreenEdges) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> shadow;      // 0-based cells darkened
        std::vector<std::pair<int, int>> untouched;  // 0-based cells that keep the pattern
    };
    const std::vector<Case> cases = {
        {"right edge at column 80: no right-hand shadow",
         70, 5, 80, 8,
         {{70, 8}, {79, 8}},
         {{0, 5}, {0, 6}, {0, 7}, {0, 8}, {69, 8}, {0, 9}}},
        {"bottom edge at row 25: no shadow row",
         10, 22, 20, 25,
         {{20, 22}, {20, 23}, {20, 24}},
         {{20, 21}, {10, 0}, {11, 0}, {20, 0}, {21, 24}}},
        {"both edges", 60, 20, 80, 25, {}, {{0, 21}, {0, 22}, {0, 24}, {60, 0}, {79, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill_pattern();
        draw_box(c.x1, c.y1, c.x2, c.y2, 14, 4);
        EXPECT_EQ(cell(c.x1 - 1, c.y1 - 1), (ScreenCell{0xC9, 0x4E}));
        EXPECT_EQ(cell(c.x2 - 1, c.y1 - 1), (ScreenCell{0xBB, 0x4E}));
        EXPECT_EQ(cell(c.x2 - 1, c.y2 - 1), (ScreenCell{0xBC, 0x4E}));
        for (const auto& [col, row] : c.shadow) {
            EXPECT_EQ(cell(col, row), (ScreenCell{static_cast<std::uint8_t>('a' + row), 0x08})) << col << "," << row;
        }
        for (const auto& [col, row] : c.untouched) {
            EXPECT_EQ(cell(col, row), (ScreenCell{static_cast<std::uint8_t>('a' + row), 0x1E})) << col << "," << row;
        }
    }
}

TEST_F(ScreenWindows, NarrowBoxHasOnlyItsCorners) {
    draw_box(5, 5, 6, 7, 7, 0);
    const std::vector<std::pair<int, std::string>> rows = {{4, "\xc9\xbb"}, {5, "\xba\xba"}, {6, "\xc8\xbc"}};
    for (const auto& [row, text] : rows) {
        EXPECT_EQ(model_row_text(screen(), row).substr(4, 2), text) << row;
    }
    EXPECT_EQ(cell(6, 4).attr, 0x07) << "top row has no shadow";
    EXPECT_EQ(cell(6, 5).attr, 0x08);
}

TEST_F(ScreenWindows, RestoreBringsBackTheRegionCursorAndKeepsTheShape) {
    fill_pattern();
    const ScreenGrid before = screen().cells;
    set_cursor_shape(3, 5);
    move_cursor(17, 9);

    save_region(2, 10, 80, 13);
    EXPECT_EQ(saved_region_depth(), 1);
    EXPECT_EQ(save_cursor_position().column, 17) << "a save leaves the cursor";
    EXPECT_EQ(save_cursor_position().row, 9);
    EXPECT_EQ(get_cursor_shape().start, 3);
    EXPECT_EQ(get_cursor_shape().end, 5);

    draw_box(2, 10, 78, 12, 15, 1);
    fast_write(0, 0, 0x70, "outside");
    move_cursor(1, 1);
    set_cursor_shape(0, 7);

    restore_region(2, 10, 80, 13);
    EXPECT_EQ(saved_region_depth(), 0);
    EXPECT_EQ(save_cursor_position().column, 17);
    EXPECT_EQ(save_cursor_position().row, 9);
    EXPECT_EQ(get_cursor_shape().start, 0) << "restore keeps the shape it finds";
    EXPECT_EQ(get_cursor_shape().end, 7);
    for (int r = 1; r < kScreenRows; ++r) {
        EXPECT_TRUE(screen().cells[r] == before[r]) << "row " << r;
    }
    EXPECT_EQ(model_row_text(screen(), 0).substr(0, 7), "outside") << "outside the region is left alone";
}

TEST_F(ScreenWindows, StackHoldsSixAndIgnoresASeventh) {
    for (int i = 0; i < 7; ++i) {
        fast_write(0, 0, 0x07, std::string(1, static_cast<char>('0' + i)));
        save_region(1, 1, 1, 1);
        EXPECT_EQ(saved_region_depth(), std::min(i + 1, 6));
    }
    for (int i = 5; i >= 0; --i) {
        fast_write(0, 0, 0x07, "#");
        restore_region(1, 1, 1, 1);
        EXPECT_EQ(cell(0, 0).ch, '0' + i);
        EXPECT_EQ(saved_region_depth(), i);
    }
}

TEST_F(ScreenWindows, NestedRegionsComeBackInOrder) {
    fast_write(0, 0, 0x07, "first");
    save_region(1, 1, 80, 24);
    fast_write(0, 0, 0x07, "second");
    save_region(1, 1, 10, 2);
    fast_write(0, 0, 0x07, "third!");
    fast_write(0, 1, 0x07, "row two");

    restore_region(1, 1, 10, 2);
    EXPECT_EQ(model_row_text(screen(), 0).substr(0, 6), "second");
    EXPECT_EQ(model_row_text(screen(), 1).substr(0, 7), "       ");
    restore_region(1, 1, 80, 24);
    EXPECT_EQ(model_row_text(screen(), 0).substr(0, 6), "first ");
}

}  // namespace
