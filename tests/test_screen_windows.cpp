// Direct writes, boxes and saved regions on the console's screen model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "support/screen_windows.h"

namespace {

// The tests write to the console's one screen, which outlives a test, so SetUp() initialises it
// anew. Tests that loop over cases call SetUp() again for each case.
class ScreenWindows : public testing::Test {
protected:
    void SetUp() override {
        console_init();
    }

    // The test framework builds a new fixture object for each test, so the stack starts empty and
    // the depths can be checked as plain numbers.
    RegionStack regions;

    // Returns a reference, not a snapshot: a test that wants to compare with earlier contents has
    // to copy the cells first.
    static const ScreenModel& screen() { return console_view(); }

    // The letter of the pattern on a row: 'a' on row 1.
    static std::uint8_t row_letter(int row) { return static_cast<std::uint8_t>('a' + row - 1); }
    // Row 25 gives 'y', so the letters stay distinct down the whole screen. 0x1E differs from the
    // 0x07 of an untouched screen and from the 0x08 of a shadow, so neither can pass for the
    // pattern.
    static ScreenCell pattern(int row) { return ScreenCell{row_letter(row), 0x1E}; }

    // Every cell a letter of its row in its own attribute, so that moved,
    // lost or darkened cells show.
    static void fill_pattern() {
        // One write of 80 characters from column 1 fills exactly one row, and 80 is also the most
        // that a single fast_write puts on the screen.
        for (int row = 1; row <= kScreenRows; ++row) {
            fast_write({1, row}, 0x1E, std::string(kScreenColumns, static_cast<char>(row_letter(row))));
        }
    }

    static ScreenCell cell(int column, int row) { return cell_at(screen().cells, {column, row}); }
};

TEST_F(ScreenWindows, FastWriteCutsAt80AndRunsIntoTheNextRow) {
    struct Case {
        const char* name;
        ScreenPos at;
        std::string text;
        std::vector<ScreenPos> written;    // cells that hold text, in order
        std::vector<ScreenPos> untouched;  // cells that keep the pattern
    };
    // From column 41, 80 characters take 40 cells on row 6 and 40 on row 7, so 40,6 and 41,7 are
    // the neighbours that must survive. Of 81 characters the Y is dropped and 1,5 keeps its
    // letter. From 80,25 the B is dropped too and does not come round to 1,1.
    const std::vector<Case> cases = {
        {"AB at the end of the top row", {80, 1}, "AB", {{80, 1}, {1, 2}}, {{79, 1}, {2, 2}}},
        {"81 characters write 80", {1, 4}, std::string(80, 'x') + "Y", {{1, 4}, {80, 4}}, {{1, 5}}},
        {"80 from mid-row fill two half rows", {41, 6}, std::string(80, 'x'), {{41, 6}, {80, 6}, {1, 7}, {40, 7}},
         {{40, 6}, {41, 7}}},
        {"nothing past the last cell", {80, 25}, "AB", {{80, 25}}, {{1, 1}}},
        {"an empty text writes nothing", {11, 11}, "", {}, {{11, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill_pattern();
        // No case starts or ends its text at 5,5, so a cursor that followed the write would be
        // noticed.
        move_cursor({5, 5});
        fast_write(c.at, 0x4F, c.text);
        for (const ScreenPos& at : c.written) {
            EXPECT_EQ(cell(at.column, at.row).attr, 0x4F) << at.column << "," << at.row;
        }
        // Only the first cell's character is compared; the other written cells are recognised by
        // their attribute 0x4F. For the empty text the first cell must still hold its row's
        // letter.
        EXPECT_EQ(cell(c.at.column, c.at.row).ch, c.text.empty() ? row_letter(c.at.row) : c.text[0]);
        for (const ScreenPos& at : c.untouched) {
            EXPECT_EQ(cell(at.column, at.row), pattern(at.row)) << at.column << "," << at.row;
        }
        EXPECT_EQ(screen().cursor, (ScreenPos{5, 5})) << "fast_write leaves the cursor";
    }
}

TEST_F(ScreenWindows, ReadScreenCharReadsUnderTheCursor) {
    fast_write({10, 5}, 0x70, "Q");
    move_cursor({10, 5});
    EXPECT_EQ(read_screen_char(), 'Q');
    move_cursor({11, 5});
    EXPECT_EQ(read_screen_char(), ' ');
}

// The local game's pop-up box over a full screen.
TEST_F(ScreenWindows, DrawBoxFrameAndShadow) {
    // The arguments are the left column, top row, right column, bottom row, foreground and
    // background, so 15 on 1 becomes attribute 0x1F.
    fill_pattern();
    set_cursor_shape(6, 7);
    draw_box(2, 10, 78, 12, 15, 1);

    // Columns 2 to 78 make 77 cells: two corners and 75 between them. The middle row has spaces
    // there, so the box also wipes the text it covers.
    const std::string top = "\xc9" + std::string(75, '\xcd') + "\xbb";
    const std::string middle = "\xba" + std::string(75, ' ') + "\xba";
    const std::string bottom = "\xc8" + std::string(75, '\xcd') + "\xbc";
    const std::vector<std::pair<int, std::string>> frame = {{10, top}, {11, middle}, {12, bottom}};
    for (const auto& [row, text] : frame) {
        for (int i = 0; i < 77; ++i) {
            EXPECT_EQ(cell(2 + i, row), (ScreenCell{static_cast<std::uint8_t>(text[i]), 0x1F})) << 2 + i << "," << row;
        }
        EXPECT_EQ(cell(1, row).attr, 0x1E) << "left of the box, row " << row;
    }

    // The shadow is shifted one cell right and down. It takes column 79 on rows 11 and 12, then
    // columns 3 to 79 of row 13. It changes the attribute to 0x08 and keeps the letter, so the
    // text underneath stays readable.
    EXPECT_EQ(cell(79, 10), pattern(10)) << "no shadow beside the top row";
    for (const int row : {11, 12}) {
        EXPECT_EQ(cell(79, row), (ScreenCell{row_letter(row), 0x08})) << row;
        EXPECT_EQ(cell(80, row).attr, 0x1E) << row;
    }
    for (int column = 1; column <= kScreenColumns; ++column) {
        const bool shadowed = column >= 3 && column <= 79;
        EXPECT_EQ(cell(column, 13), (ScreenCell{row_letter(13), static_cast<std::uint8_t>(shadowed ? 0x08 : 0x1E)}))
            << column;
    }
    EXPECT_EQ(cell(3, 14).attr, 0x1E);

    // Drawing the shadow moves the cursor, and its last cell is 79,13. Code that needs its old
    // place must keep it or save the region beforehand.
    EXPECT_EQ(screen().cursor, (ScreenPos{79, 13})) << "the cursor stays on the last cell read";
    EXPECT_EQ(get_cursor_shape(), (CursorShape{6, 7}));
}

TEST_F(ScreenWindows, DrawBoxAtTheScreenEdges) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<ScreenPos> shadow;     // cells darkened
        std::vector<ScreenPos> untouched;  // cells that keep the pattern
    };
    // At the edges the shadow is left out, not wrapped. With the right side at 80 it would fall in
    // column 81, which is column 1 of the next row, and with the bottom at 25 it would fall on row
    // 26; the untouched lists hold the cells where a wrapped shadow would appear.
    const std::vector<Case> cases = {
        {"right edge at column 80: no right-hand shadow",
         70, 5, 80, 8,
         {{71, 9}, {80, 9}},
         {{1, 6}, {1, 7}, {1, 8}, {1, 9}, {70, 9}, {1, 10}}},
        {"bottom edge at row 25: no shadow row",
         10, 22, 20, 25,
         {{21, 23}, {21, 24}, {21, 25}},
         {{21, 22}, {11, 1}, {12, 1}, {21, 1}, {22, 25}}},
        {"both edges", 60, 20, 80, 25, {}, {{1, 22}, {1, 23}, {1, 25}, {61, 1}, {80, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill_pattern();
        draw_box(c.x1, c.y1, c.x2, c.y2, 14, 4);
        EXPECT_EQ(cell(c.x1, c.y1), (ScreenCell{0xC9, 0x4E}));
        EXPECT_EQ(cell(c.x2, c.y1), (ScreenCell{0xBB, 0x4E}));
        EXPECT_EQ(cell(c.x2, c.y2), (ScreenCell{0xBC, 0x4E}));
        for (const ScreenPos& at : c.shadow) {
            EXPECT_EQ(cell(at.column, at.row), (ScreenCell{row_letter(at.row), 0x08})) << at.column << "," << at.row;
        }
        for (const ScreenPos& at : c.untouched) {
            EXPECT_EQ(cell(at.column, at.row), pattern(at.row)) << at.column << "," << at.row;
        }
    }
}

TEST_F(ScreenWindows, NarrowBoxHasOnlyItsCorners) {
    // Columns 5 and 6 leave 6 - 5 - 1 = 0 cells between the corners, so the line drawing has to
    // cope with a count of zero.
    draw_box(5, 5, 6, 7, 7, 0);
    const std::vector<std::pair<int, std::string>> rows = {{5, "\xc9\xbb"}, {6, "\xba\xba"}, {7, "\xc8\xbc"}};
    for (const auto& [row, text] : rows) {
        // Index 0 of the row text is column 1, so index 4 is the box's left side in column 5.
        EXPECT_EQ(model_row_text(screen(), row).substr(4, 2), text) << row;
    }
    EXPECT_EQ(cell(7, 5).attr, 0x07) << "top row has no shadow";
    EXPECT_EQ(cell(7, 6).attr, 0x08);
}

TEST_F(ScreenWindows, RestoreBringsBackTheRegionCursorAndKeepsTheShape) {
    fill_pattern();
    // This has to be a copy, since the box drawn below changes the console's own cells.
    const ScreenGrid before = screen().cells;
    set_cursor_shape(3, 5);
    move_cursor({17, 9});

    // The region is larger than the box because the shadow reaches column 79 and row 13; saving
    // only the box would leave the shadow on the screen after the restore.
    save_region(regions, 2, 10, 80, 13);
    EXPECT_EQ(saved_region_depth(regions), 1);
    // save_cursor_position() is used here simply to read where the cursor is.
    EXPECT_EQ(save_cursor_position(), (ScreenPos{17, 9})) << "a save leaves the cursor";
    EXPECT_EQ(get_cursor_shape(), (CursorShape{3, 5}));

    draw_box(2, 10, 78, 12, 15, 1);
    fast_write({1, 1}, 0x70, "outside");
    move_cursor({1, 1});
    set_cursor_shape(0, 7);

    // The cursor returns from 1,1 to 17,9, so its place is kept with the region. The shape is not:
    // 0,7, set after the save, stays.
    restore_region(regions, 2, 10, 80, 13);
    EXPECT_EQ(saved_region_depth(regions), 0);
    EXPECT_EQ(save_cursor_position(), (ScreenPos{17, 9}));
    EXPECT_EQ(get_cursor_shape(), (CursorShape{0, 7})) << "restore keeps the shape it finds";
    // Row 1 is left out because "outside" was written there after the copy was made.
    for (int row = 2; row <= kScreenRows; ++row) {
        EXPECT_TRUE(row_at(screen().cells, row) == row_at(before, row)) << "row " << row;
    }
    EXPECT_EQ(model_row_text(screen(), 1).substr(0, 7), "outside") << "outside the region is left alone";
}

TEST_F(ScreenWindows, StackHoldsSixAndIgnoresASeventh) {
    // The saves hold the digits 0 to 5. The seventh, with a 6 on the screen, finds the stack full
    // and changes nothing, so the first restore brings back the 5.
    for (int i = 0; i < 7; ++i) {
        fast_write({1, 1}, 0x07, std::string(1, static_cast<char>('0' + i)));
        save_region(regions, 1, 1, 1, 1);
        EXPECT_EQ(saved_region_depth(regions), std::min(i + 1, 6));
    }
    for (int i = 5; i >= 0; --i) {
        // The # makes each restore visible: without it, one that did nothing could pass on the
        // digit left by the step before.
        fast_write({1, 1}, 0x07, "#");
        restore_region(regions, 1, 1, 1, 1);
        EXPECT_EQ(cell(1, 1).ch, '0' + i);
        EXPECT_EQ(saved_region_depth(regions), i);
    }
}

TEST_F(ScreenWindows, NestedRegionsComeBackInOrder) {
    fast_write({1, 1}, 0x07, "first");
    save_region(regions, 1, 1, 80, 24);
    fast_write({1, 1}, 0x07, "second");
    save_region(regions, 1, 1, 10, 2);
    fast_write({1, 1}, 0x07, "third!");
    fast_write({1, 2}, 0x07, "row two");

    // The inner region has to come off first, because the stack gives back its latest save. It
    // covers rows 1 and 2, so "second" returns and "row two" turns into blanks.
    restore_region(regions, 1, 1, 10, 2);
    EXPECT_EQ(model_row_text(screen(), 1).substr(0, 6), "second");
    EXPECT_EQ(model_row_text(screen(), 2).substr(0, 7), "       ");
    restore_region(regions, 1, 1, 80, 24);
    // The trailing space matters: "first" is shorter than "second", and the blank shows that the
    // whole earlier row came back.
    EXPECT_EQ(model_row_text(screen(), 1).substr(0, 6), "first ");
}

}  // namespace
