// What a display must draw to go from one frame of the screen to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_diff.h"

namespace {

// A run as text in one attribute, which is all a case needs to name.
struct TextRun {
    ScreenPos start;
    std::string text;
    // Light grey on black, the attribute of a blank screen, so a case names one only when the
    // colour matters.
    std::uint8_t attr = 0x07;
};

// Gives every character a cell of its own with the run's attribute, in the form screen_changes
// returns.
PaintRun paint_run(const TextRun& run) {
    PaintRun made{run.start, {}};
    for (const char c : run.text) made.cells.push_back(ScreenCell{static_cast<std::uint8_t>(c), run.attr});
    return made;
}

// Drawing text leaves the model's cursor alone, which is why most cases below expect it at column
// 1, row 1.
void put(ScreenModel& m, ScreenPos at, const std::string& text, std::uint8_t attr = 0x07) {
    model_put_text(m, at, attr, text);
}

TEST(ScreenDiff, FromOneFrameToTheNext) {
    struct Case {
        const char* name;
        std::function<void(ScreenModel&)> change;  // applied to a blank screen
        std::vector<TextRun> runs;
        // Empty when the look stays the same. The cursor position below is empty only if nothing
        // at all has to be done: drawing a run or changing the look calls for placing the cursor
        // again, even where it has not moved.
        std::optional<CursorLook> look;
        std::optional<ScreenPos> cursor;
    };
    // Positions are column, then row. Four letters from column 79 of row 4 fill columns 79 and 80
    // and go on at column 1 of row 5, as two runs. In "a c" the space equals the blank cell
    // already there, so it is not drawn.
    const std::vector<Case> cases = {
        {"nothing changed: nothing to do", [](ScreenModel&) {}, {}, std::nullopt, std::nullopt},
        {"one cell", [](ScreenModel& m) { put(m, {5, 3}, "X"); }, {{{5, 3}, "X"}}, std::nullopt, ScreenPos{1, 1}},
        {"an attribute alone is a change",
         [](ScreenModel& m) { put(m, {1, 1}, " ", 0x1F); },
         {{{1, 1}, " ", 0x1F}},
         std::nullopt,
         ScreenPos{1, 1}},
        {"neighbours make one run",
         [](ScreenModel& m) { put(m, {10, 2}, "abc"); },
         {{{10, 2}, "abc"}},
         std::nullopt,
         ScreenPos{1, 1}},
        {"a cell already right splits a run",
         [](ScreenModel& m) { put(m, {10, 2}, "a c"); },
         {{{10, 2}, "a"}, {{12, 2}, "c"}},
         std::nullopt,
         ScreenPos{1, 1}},
        {"a run ends with its row",
         [](ScreenModel& m) { put(m, {79, 4}, "abcd"); },
         {{{79, 4}, "ab"}, {{1, 5}, "cd"}},
         std::nullopt,
         ScreenPos{1, 1}},
        {"the last cell of the screen", [](ScreenModel& m) { put(m, {80, 25}, "Z"); }, {{{80, 25}, "Z"}}, std::nullopt,
         ScreenPos{1, 1}},
        {"the cursor moved alone",
         [](ScreenModel& m) { m.cursor = {40, 12}; },
         {},
         std::nullopt,
         ScreenPos{40, 12}},
        {"text and cursor",
         [](ScreenModel& m) {
             put(m, {1, 7}, "Hi");
             // The column just after the two letters, where a caller would type next.
             m.cursor = {3, 7};
         },
         {{{1, 7}, "Hi"}},
         std::nullopt,
         ScreenPos{3, 7}},
        {"another line shape looks the same",
         [](ScreenModel& m) { m.cursor_shape = {7, 8}; },
         {},
         std::nullopt,
         std::nullopt},
        {"hidden", [](ScreenModel& m) { m.cursor_shape = kHiddenCursor; }, {}, CursorLook::hidden, ScreenPos{1, 1}},
        {"a cursor from scan line 4 is a block",
         [](ScreenModel& m) { m.cursor_shape = {4, 8}; },
         {},
         CursorLook::block,
         ScreenPos{1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both models start out blank and equal, so every difference comes from the case's change.
        const ScreenModel before;
        ScreenModel after;
        c.change(after);
        const ScreenChanges changes = screen_changes(&before, after);
        std::vector<PaintRun> expected;
        for (const TextRun& run : c.runs) expected.push_back(paint_run(run));
        EXPECT_EQ(changes.runs, expected);
        EXPECT_EQ(changes.cursor_look, c.look);
        EXPECT_EQ(changes.cursor, c.cursor);
    }
}

TEST(ScreenDiff, ANewDisplayGetsEveryCellTheLookAndTheCursor) {
    ScreenModel frame;
    put(frame, {1, 1}, "top");
    frame.cursor = {6, 9};
    // A null previous frame stands for a display whose contents are unknown, so blank cells have
    // to be sent as well.
    const ScreenChanges changes = screen_changes(nullptr, frame);
    ASSERT_EQ(changes.runs.size(), static_cast<std::size_t>(kScreenRows));
    for (int row = 1; row <= kScreenRows; ++row) {
        // Rows count from 1 and runs from 0. There is one run for each row, in order from the top.
        const PaintRun& run = changes.runs[static_cast<std::size_t>(row - 1)];
        EXPECT_EQ(run.start, (ScreenPos{1, row}));
        // Given both ends of both ranges, std::equal also fails when the lengths differ, so a run
        // shorter than its row is caught.
        EXPECT_TRUE(std::equal(run.cells.begin(), run.cells.end(), row_at(frame.cells, row).begin(),
                               row_at(frame.cells, row).end()))
            << "row " << row;
    }
    EXPECT_EQ(changes.cursor_look, CursorLook::line);
    EXPECT_EQ(changes.cursor, (ScreenPos{6, 9}));
}

TEST(ScreenDiff, LookFollowsTheShape) {
    struct Case {
        CursorShape shape;
        CursorLook look;
    };
    // A start line of 4 or less gives a block and 5 or more a line. The end does not matter there:
    // {255, 7} is still a line, and only the pair {255, 255} is hidden.
    const Case cases[] = {
        {{6, 7}, CursorLook::line},   {{7, 8}, CursorLook::line},   {{5, 7}, CursorLook::line},
        {{4, 8}, CursorLook::block},  {{0, 7}, CursorLook::block},  {{255, 255}, CursorLook::hidden},
        {{255, 7}, CursorLook::line},
    };
    for (const Case& c : cases) {
        // The conversion to int prints the scan lines as numbers; byte-sized values would come out
        // as characters.
        EXPECT_EQ(cursor_look(c.shape), c.look) << int{c.shape.start} << "," << int{c.shape.end};
    }
}

}  // namespace
