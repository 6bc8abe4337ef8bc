// The ANSI interpreter and the screen model: bytes in, cursor and cells out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace {

using namespace std::string_literals;

// One finished run: the screen, the interpreter that wrote it and the number of bells. ansi_feed
// takes a single byte per call, so a half-read escape sequence has to be remembered between calls,
// and both state objects therefore live as long as the run does.
struct Pushed {
    ScreenModel model;
    AnsiInterpreter interp;
    int bells = 0;
};

// Feeds the bytes one by one into a new screen and interpreter. Only the bell effect is counted;
// the other effects are dropped, since their results are read from the model.
Pushed push(const std::string& bytes) {
    Pushed p;
    for (const char c : bytes) {
        if (ansi_feed(p.interp, p.model, static_cast<std::uint8_t>(c)) == AnsiEffect::bell) ++p.bells;
    }
    return p;
}

// A run of cells starting at a column of a row; attr -1 leaves it unchecked.
struct CellRun {
    int col;
    int row;
    std::string text;
    int attr = -1;
};

// A run goes right along a single row and does not wrap, so it has to end by column 80. The text
// is compared as unsigned bytes because glyphs from 0x80 up are negative where char is signed.
void expect_cells(const ScreenModel& m, const std::vector<CellRun>& runs) {
    for (const CellRun& run : runs) {
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            const int col = run.col + static_cast<int>(i);
            SCOPED_TRACE("cell " + std::to_string(col) + "," + std::to_string(run.row));
            const ScreenCell& cell = cell_at(m.cells, {col, run.row});
            EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(run.text[i]));
            // The marker for "unchecked" is negative because 0x00, black on black, is an attribute
            // that a case may expect.
            if (run.attr >= 0) {
                EXPECT_EQ(cell.attr, run.attr);
            }
        }
    }
}

// col and row are the expected cursor, counted from 1 and given column first, the reverse of the
// order in an ESC[row;columnH sequence. A case that leaves out cells checks only the cursor.
struct ScreenCase {
    const char* name;
    std::string in;
    int col;
    int row;
    std::vector<CellRun> cells = {};
};

// Each case gets a screen of its own from push(), so the order of a table does not matter and no
// colour or saved cursor carries over.
void run_cases(const std::vector<ScreenCase>& cases) {
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Pushed p = push(c.in);
        EXPECT_EQ(p.model.cursor, (ScreenPos{c.col, c.row}));
        expect_cells(p.model, c.cells);
    }
}

TEST(AnsiInterpreter, CursorMovesStayOnTheScreen) {
    // Counts and positions are limited to columns 1 to 80 and rows 1 to 25. The count 2147483647
    // is the largest 32-bit int: adding it to row 10 would overflow, so it must be limited before
    // the addition. Tab stops are 8 apart, at 9, 17 and so on; from column 75 the next would be
    // 81, which becomes column 1 of the next row.
    run_cases({
        {"H row;column", "\x1b[10;20H", 20, 10},
        {"f is the same as H", "\x1b[10;20f", 20, 10},
        {"H alone homes", "\x1b[5;5H\x1b[H", 1, 1},
        {"H with the row only", "\x1b[25H", 1, 25},
        {"H with the column only", "\x1b[;5H", 5, 1},
        {"zero counts as one", "\x1b[5;5H\x1b[0;0H", 1, 1},
        {"H clamped to the screen", "\x1b[99;200H", 80, 25},
        {"A up", "\x1b[10;10H\x1b[3A", 10, 7},
        {"A without a count moves one", "\x1b[10;10H\x1b[A", 10, 9},
        {"A stops at the top", "\x1b[3;10H\x1b[9A", 10, 1},
        {"B down", "\x1b[10;10H\x1b[2B", 10, 12},
        {"B stops at the bottom", "\x1b[20;10H\x1b[9B", 10, 25},
        {"C right", "\x1b[10;10H\x1b[5C", 15, 10},
        {"C stops at the last column", "\x1b[10;70H\x1b[20C", 80, 10},
        {"D left", "\x1b[10;10H\x1b[4D", 6, 10},
        {"D stops at column 1", "\x1b[10;10H\x1b[40D", 1, 10},
        {"huge counts go to the edge", "\x1b[10;10H\x1b[2147483647B\x1b[2147483647C", 80, 25},
        {"restore goes back to the saved place", "\x1b[5;10H\x1b[s\x1b[20;1HAB\x1b[u", 10, 5},
        {"CR to column 1", "\x1b[3;1HABC\r", 1, 3},
        {"LF keeps the column", "ABC\n", 4, 2},
        {"BS back one", "AB\b", 2, 1},
        {"BS stops at column 1", "AB\b\b\b", 1, 1},
        {"TAB from column 1", "\t", 9, 1},
        {"TAB from column 4", "ABC\t", 9, 1},
        {"TAB on a tab stop goes to the next", "ABCDEFGH\t", 17, 1},
        {"TAB near the end runs into the next row", "\x1b[1;75H\t", 1, 2},
    });
}

// The literals need care: "\x16" "A" is split because A is a hex digit and would join the escape,
// and the s suffix keeps the text from ending at its leading zero byte.
TEST(AnsiInterpreter, GlyphsLineEndsAndClearing) {
    // Writing in column 80 moves the cursor on at once: 79 letters and B fill row 1, and C lands
    // at 1,2. The same step from 80,25 scrolls, so the X ends up on row 24. ESC[K starts at the
    // cursor's own cell, so from column 3 it keeps AB and blanks 3 to 80 in 0x17. An unfinished
    // sequence shows nothing and leaves the cursor where the text ended.
    run_cases({
        {"text in the starting colour", "Hi", 3, 1, {{1, 1, "Hi", 0x07}}},
        {"16h is a glyph", "\x16" "A", 3, 1, {{1, 1, "\x16" "A", 0x07}}},
        {"other control bytes are glyphs", "\x00\x01\x0c\x1a\x7f"s, 6, 1, {{1, 1, "\x00\x01\x0c\x1a\x7f"s, 0x07}}},
        {"high bytes are glyphs", "\xc9\xcd\xbb", 4, 1, {{1, 1, "\xc9\xcd\xbb"}}},
        {"BS does not erase", "AB\b\b", 1, 1, {{1, 1, "AB"}}},
        {"CR then text overwrites", "ABC\rX", 2, 1, {{1, 1, "XBC"}}},
        {"wrap after column 80", std::string(79, 'a') + "BC", 2, 2, {{79, 1, "aB"}, {1, 2, "C"}}},
        {"the last cell of the screen scrolls it", "\x1b[25;80HX", 1, 25, {{80, 24, "X"}, {80, 25, " "}}},
        {"LF at the bottom scrolls the whole screen",
         "TOP\x1b[2;1HSECOND\x1b[25;1HEND\n",
         4,
         25,
         {{1, 1, "SECOND"}, {1, 24, "END"}, {1, 25, "      "}}},
        {"LF above the bottom does not scroll", "TOP\x1b[24;1H\n", 1, 25, {{1, 1, "TOP"}}},
        {"ESC[K clears to the line end in the current colour",
         "ABCDEF\x1b[2;1HGHIJ\x1b[1;3H\x1b[44m\x1b[K",
         3,
         1,
         {{1, 1, "AB", 0x07}, {3, 1, "    ", 0x17}, {79, 1, "  ", 0x17}, {1, 2, "GHIJ", 0x07}}},
        {"ESC[2J clears in the current colour and homes",
         "ABC\x1b[10;10HXYZ\x1b[1;37;44m\x1b[2J",
         1,
         1,
         {{1, 1, "   ", 0x1F}, {10, 10, "   ", 0x1F}, {80, 25, " ", 0x1F}}},
        {"unknown sequences show nothing", "\x1b[?25l\x1b[6nX", 2, 1, {{1, 1, "X "}}},
        {"a sequence split over the text", "A\x1b[3;5", 2, 1, {{1, 1, "A "}}},
    });
}

// SGR sequences, then "X": the attribute the X is drawn in.
TEST(AnsiInterpreter, SgrGivesPcAttributes) {
    struct SgrCase {
        const char* sgr;
        int attr;
    };
    // The low four bits are the foreground with 8 for bright, the high four the background with 8
    // for blink. ANSI counts red as 1 and blue as 4, the PC the other way round, so 31 gives 0x04
    // and 34 gives 0x01. For 1;5;32;47 the foreground is 2 + 8 = A and the background 7 + 8 = F,
    // hence 0xFA. Code 39 resets only the colour: bright stays, and 0x1C becomes 0x1F.
    const std::vector<SgrCase> cases = {
        {"", 0x07},
        {"\x1b[30m", 0x00},
        {"\x1b[31m", 0x04},
        {"\x1b[32m", 0x02},
        {"\x1b[33m", 0x06},
        {"\x1b[34m", 0x01},
        {"\x1b[35m", 0x05},
        {"\x1b[36m", 0x03},
        {"\x1b[37m", 0x07},
        {"\x1b[40m", 0x07},
        {"\x1b[41m", 0x47},
        {"\x1b[42m", 0x27},
        {"\x1b[43m", 0x67},
        {"\x1b[44m", 0x17},
        {"\x1b[45m", 0x57},
        {"\x1b[46m", 0x37},
        {"\x1b[47m", 0x77},
        {"\x1b[1m", 0x0F},
        {"\x1b[1;31m", 0x0C},
        {"\x1b[1m\x1b[31m", 0x0C},
        {"\x1b[5m", 0x87},
        {"\x1b[5m\x1b[44m", 0x97},
        {"\x1b[7m", 0x70},
        {"\x1b[1;33;44m", 0x1E},
        // A long list, as ANSI editors write them, keeps every colour.
        {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;33;44m", 0x1E},
        {"\x1b[44m\x1b[1;33m", 0x1E},
        {"\x1b[1;5;32;47m", 0xFA},
        {"\x1b[1;31;44m\x1b[0m", 0x07},
        {"\x1b[1;31;44m\x1b[m", 0x07},
        {"\x1b[1;31m\x1b[0;37m", 0x07},
        {"\x1b[1;31;44m\x1b[0;34m", 0x01},
        // What today's terminals also take: bold and blink off, default
        // colours, the bright foregrounds; a code with no PC meaning is passed over.
        {"\x1b[1;5;31;44m\x1b[22m", 0x94},
        {"\x1b[1;5;31;44m\x1b[25m", 0x1C},
        {"\x1b[1;31;44m\x1b[39m", 0x1F},
        {"\x1b[1;31;44m\x1b[49m", 0x0C},
        {"\x1b[44;91m", 0x1C},
        {"\x1b[31m\x1b[3m", 0x04},
    };
    for (const SgrCase& c : cases) {
        // PrintToString writes the escape byte in readable form, so a failure does not send the
        // sequence to the terminal that shows the test log.
        SCOPED_TRACE(testing::PrintToString(std::string(c.sgr)));
        const Pushed p = push(std::string(c.sgr) + "X");
        // Finding the X in the first cell also proves that the sequence itself printed nothing and
        // did not move the cursor.
        EXPECT_EQ(cell_at(p.model.cells, {1, 1}), (ScreenCell{'X', static_cast<std::uint8_t>(c.attr)}));
    }
}

TEST(AnsiInterpreter, BellIsReportedAndLeavesTheScreen) {
    // The literal is split because B is a hex digit and would be read as part of the \x07 escape.
    const Pushed p = push("A\x07" "B");
    EXPECT_EQ(p.bells, 1);
    EXPECT_EQ(p.model.cursor.column, 3);
    EXPECT_EQ(model_row_text(p.model, 1).substr(0, 3), "AB ");
}

TEST(ScreenModel, ScrollMovesOnlyItsRows) {
    ScreenModel m;
    // Column 1 of rows 1 to 6 gets the digits 0 to 5, so each digit tells which row it came from.
    for (int row = 1; row <= 6; ++row) cell_at(m.cells, {1, row}).ch = static_cast<std::uint8_t>('0' + row - 1);
    // Rows 3 to 5 hold 2, 3 and 4. The 2 is lost, 3 and 4 move up a row, and row 5 is blanked in
    // 0x1F, which gives "0134 5". Column 80 is checked below because the blank row must be filled
    // to its full width.
    model_scroll_up(m, 3, 5, 0x1F);
    std::string firsts;
    for (int row = 1; row <= 6; ++row) firsts += static_cast<char>(cell_at(m.cells, {1, row}).ch);
    EXPECT_EQ(firsts, "0134 5");
    EXPECT_EQ(cell_at(m.cells, {80, 5}), (ScreenCell{' ', 0x1F}));
    EXPECT_EQ(cell_at(m.cells, {2, 6}), (ScreenCell{' ', 0x07}));
    EXPECT_EQ(m.cursor, (ScreenPos{1, 1})) << "the cursor stays";
}

}  // namespace
