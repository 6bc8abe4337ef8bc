// The help texts in data/: the shift-style help and the instructions, sent
// the way the door sends them onto a model of the caller's screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/data_files.h"
#include "door/file_display.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace {

constexpr int kScreenRowsSetting = 23;  // the default page length
constexpr int kStylePromptRow = 22;  // the program writes the style prompt here

bool has_page_break(const std::string& line) {
    return line.find(static_cast<char>(kPageBreak)) != std::string::npos;
}

// A screen that keeps the cursor in the text area by scrolling it, and counts
// every scroll: a help page that scrolls has lost its top line.
struct Screen {
    AnsiInterpreter interp;
    ScreenModel model;
    int scrolls = 0;

    void feed(const std::string& bytes) {
        for (const char c : bytes) {
            ansi_feed(interp, model, static_cast<std::uint8_t>(c));
            while (model.cursor.row > kTextAreaRows) {
                ++scrolls;
                model_scroll_up(model, 1, kTextAreaRows, 0x07);
                --model.cursor.row;
            }
        }
    }

    // One file line as the door sends it; false when it wraps onto the next
    // row (80 characters or more).
    bool show_line(const std::string& line, bool ansi) {
        const int row = model.cursor.row;
        feed(sent_line_text(line, ansi));
        const bool kept_to_its_row = model.cursor.row == row;
        feed("\n\r");
        return kept_to_its_row;
    }
};

// The text a caller without colour gets, one line per file line.
std::string plain_text(const std::string& contents) {
    std::string text;
    for (const std::string& line : shown_file_lines(contents)) {
        text += sent_line_text(line, false) + '\n';
    }
    return text;
}

TEST(HelpFiles, StyleHelpLeavesTheRowOfThePromptFree) {
    const std::string contents = read_data_file("shftstle.qrv");
    const std::vector<std::string> lines = shown_file_lines(contents);
    // More lines would also bring the door's page prompt.
    ASSERT_LE(lines.size(), static_cast<std::size_t>(kStylePromptRow - 1));
    for (const bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "colour" : "plain");
        Screen screen;
        screen.feed("\x1b[2J");
        for (const std::string& line : lines) {
            EXPECT_FALSE(has_page_break(line));
            EXPECT_TRUE(screen.show_line(line, ansi)) << "wraps: " << line;
        }
        EXPECT_EQ(screen.scrolls, 0);
        for (int row = kStylePromptRow; row <= kTextAreaRows; ++row) {
            EXPECT_EQ(model_row_text(screen.model, row), std::string(kScreenColumns, ' '))
                << "row " << row;
            for (const ScreenCell& cell : row_at(screen.model.cells, row)) EXPECT_EQ(cell.attr & 0x70, 0);
        }
    }
}

// Each page ends where the file says (a page-break code), fits on a cleared
// screen with the page prompt below it, and the last one leaves a row for the
// closing key prompt.
TEST(HelpFiles, InstructionsPageWhereTheFileBreaksThem) {
    const std::vector<std::string> lines = shown_file_lines(read_data_file("instruct.qrv"));
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(has_page_break(lines.back())) << "an empty page before the key prompt";

    Screen screen;
    screen.feed("\x1b[2J");
    int line_count = 0;
    int pages = 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        ++line_count;
        const bool forced = has_page_break(lines[i]);
        EXPECT_TRUE(screen.show_line(lines[i], true)) << "wraps";
        if (!forced && line_count + 1 < kScreenRowsSetting) continue;
        EXPECT_TRUE(forced) << "the door pauses in the middle of a page";
        screen.feed("Press (S) to stop, any other key to continue: ");
        EXPECT_EQ(screen.scrolls, 0) << "page " << pages << " scrolls";
        screen.feed("\x1b[2J");
        line_count = 0;
        ++pages;
    }
    screen.feed("Press Any Key to Continue: ");
    EXPECT_EQ(screen.scrolls, 0) << "the last page scrolls";
    EXPECT_GT(pages, 1);
}

TEST(HelpFiles, ReadWellWithoutColour) {
    for (const char* name : {"shftstle.qrv", "instruct.qrv"}) {
        SCOPED_TRACE(name);
        const std::string contents = read_data_file(name);
        std::size_t line_length = 0;
        for (const char c : contents) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (c == '\r' || c == '\n') {
                line_length = 0;
                continue;
            }
            ASSERT_LE(++line_length, kLongestLine) << "the door cuts the line";
            // Control bytes would reach a plain terminal as they are, and a
            // glyph from 252 up would be taken for a code and vanish.
            EXPECT_GE(byte, 32) << "control byte " << int{byte};
            if (byte >= kFirstCode) {
                EXPECT_LE(byte, kPageBreak) << "byte " << int{byte};
            }
        }
        const std::string plain = plain_text(contents);
        for (const char* style : {"1 None", "2 Vertical", "3 Horizontal", "4 Volly"}) {
            EXPECT_NE(plain.find(style), std::string::npos) << style;
        }
    }
}

}  // namespace
