// The play-screen backgrounds in data/: shown the way the door shows them,
// each must fit on one page above the status bar, leave free every place the
// program writes to, and put the grids and labels exactly where the program's
// pieces and values land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/data_files.h"
#include "door/file_display.h"
#include "door/session.h"
#include "game/game_file.h"
#include "game/game_record.h"
#include "game/play_screen.h"
#include "platform/ansi_interpreter.h"
#include "platform/clock.h"
#include "platform/screen_model.h"
#include "platform/wait.h"
#include "tests/scenario.h"

namespace {

constexpr std::uint8_t kBar = 0xb3;            // the separator between two cells
constexpr std::uint8_t kLine = 0xc4;           // the grid's horizontal line
constexpr std::uint8_t kCrossing = 0xc5;

constexpr std::uint8_t kBlackBackground = 0x00;
constexpr std::uint8_t kBlueBackground = 0x10;
constexpr std::uint8_t kBrownBackground = 0x60;
constexpr std::uint8_t kPieceAttr = 0x1f;      // bright white on blue, as the program writes a board row

// First cell column and status column of boards 1 to 3; a board's cells are
// at its first column and 4 and 8 to the right, its bars at 2 and 6.
struct BoardPlace {
    int first_cell;
    int status;
};
constexpr BoardPlace kBoardPlaces[] = {{7, 5}, {26, 24}, {46, 44}};
constexpr int kCellRows[] = {9, 11, 13};
constexpr int kLineRows[] = {10, 12};

// The program's values in the panel: row, first column, width.
struct PanelPlace {
    int row, col, width;
};
constexpr PanelPlace kPanelPlaces[] = {{4, 66, 12}, {5, 66, 12}, {7, 69, 10}, {10, 69, 10}, {13, 69, 10}};

struct Background {
    const char* file;
    bool ansi;
};

void PrintTo(const Background& background, std::ostream* out) { *out << background.file; }

struct ShownBackground {
    ScreenModel screen;
    std::size_t line_count = 0;
    int lowest_cursor_row = 1;  // 1-based, the lowest the cursor went
};

// The screen starts full of marks, which the picture must clear. Before a
// plain picture the program sends "\e[2J"; before a colour one nothing clears
// the screen, and show_file sends its plain colour. Every line is sent byte by
// byte as the door sends it and followed by LF CR.
ShownBackground show_background(const std::string& contents, bool ansi) {
    ShownBackground shown;
    model_clear(shown.screen, 0x5e);
    for (auto& row : shown.screen.cells) {
        for (ScreenCell& cell : row) cell.ch = '#';
    }
    shown.screen.cursor.row = kTextAreaRows;  // where a visit leaves it
    AnsiInterpreter interp;
    const auto feed = [&](const std::string& bytes) {
        for (const char c : bytes) {
            ansi_feed(interp, shown.screen, static_cast<std::uint8_t>(c));
            shown.lowest_cursor_row = std::max(shown.lowest_cursor_row, shown.screen.cursor.row);
        }
    };
    feed(ansi ? "\x1b[0m\x1b[0;37m" : "\x1b[2J");
    shown.lowest_cursor_row = 1;
    const std::vector<std::string> lines = shown_file_lines(contents);
    shown.line_count = lines.size();
    for (const std::string& line : lines) {
        feed(sent_line_text(line, ansi) + "\n\r");
    }
    return shown;
}

const ScreenCell& at(const ScreenModel& screen, int row, int col) { return cell_at(screen.cells, {col, row}); }

std::string where(int row, int col) { return "row " + std::to_string(row) + " column " + std::to_string(col); }

class Backgrounds : public ::testing::TestWithParam<Background> {
protected:
    ShownBackground show() const { return show_background(read_data_file(GetParam().file), GetParam().ansi); }
};

TEST_P(Backgrounds, ShowsAsOnePageAboveTheStatusBar) {
    const std::string contents = read_data_file(GetParam().file);
    ASSERT_FALSE(contents.empty());
    for (const std::size_t length : raw_line_lengths(contents)) EXPECT_LE(length, kLongestLine);
    EXPECT_EQ(contents.find(static_cast<char>(kPageBreak)), std::string::npos) << "forced page pause";
    if (!GetParam().ansi) {
        // The door swallows bytes 225 to 254 even for plain callers.
        for (const char c : contents) ASSERT_LT(static_cast<std::uint8_t>(c), kFirstCode);
    }

    const ShownBackground shown = show_background(contents, GetParam().ansi);
    EXPECT_LE(shown.line_count, kMostPictureLines);
    EXPECT_LE(shown.lowest_cursor_row, kTextAreaRows) << "the cursor went into the status bar";
    for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_EQ(model_row_text(shown.screen, row).find('#'), std::string::npos)
            << "row " << row << " still shows the screen from before";
    }
}

TEST_P(Backgrounds, LeavesTheProgramsPlacesFree) {
    const ShownBackground shown = show();
    const auto expect_free = [&](int row, int first, int last, std::uint8_t background) {
        for (int col = first; col <= last; ++col) {
            SCOPED_TRACE(where(row, col));
            EXPECT_EQ(at(shown.screen, row, col).ch, ' ');
            EXPECT_EQ(at(shown.screen, row, col).attr & 0x70, background);
        }
    };
    expect_free(1, 1, 80, kBlackBackground);  // the title line
    for (const BoardPlace& board : kBoardPlaces) expect_free(4, board.status, board.status + 13, kBlackBackground);
    for (const PanelPlace& value : kPanelPlaces) {
        expect_free(value.row, value.col, value.col + value.width - 1,
                    GetParam().ansi ? kBrownBackground : kBlackBackground);
    }
    // Prompts, messages, the notice box and the cursor at the end of a visit.
    for (int row = 17; row <= kTextAreaRows; ++row) expect_free(row, 1, 80, kBlackBackground);
}

TEST_P(Backgrounds, DrawsTheGridsUnderTheProgramsCells) {
    const ShownBackground shown = show();
    for (const BoardPlace& board : kBoardPlaces) {
        const int bars[] = {board.first_cell + 2, board.first_cell + 6};
        const auto is_bar = [&](int col) { return col == bars[0] || col == bars[1]; };
        for (int col = board.first_cell; col <= board.first_cell + 8; ++col) {
            for (const int row : kCellRows) {
                SCOPED_TRACE(where(row, col));
                const ScreenCell& cell = at(shown.screen, row, col);
                EXPECT_EQ(cell.ch, is_bar(col) ? kBar : ' ');
                // Rows the program has not written must look like the ones it has.
                if (GetParam().ansi) {
                    if (is_bar(col)) {
                        EXPECT_EQ(cell.attr, kPieceAttr);
                    } else {
                        EXPECT_EQ(cell.attr & 0x70, kBlueBackground);
                    }
                }
            }
            for (const int row : kLineRows) {
                SCOPED_TRACE(where(row, col));
                const ScreenCell& cell = at(shown.screen, row, col);
                EXPECT_EQ(cell.ch, is_bar(col) ? kCrossing : kLine);
                if (GetParam().ansi) {
                    EXPECT_EQ(cell.attr, kPieceAttr);
                }
            }
        }
    }
}

TEST_P(Backgrounds, LabelsTheColumnsRowsAndPanelValues) {
    const ShownBackground shown = show();
    for (const BoardPlace& board : kBoardPlaces) {
        SCOPED_TRACE("board at column " + std::to_string(board.first_cell));
        // The letters stand right above the cells, on one of the rows between
        // the status and the grid.
        int letter_rows = 0;
        for (int row = 5; row <= 8; ++row) {
            const auto letter = [&](int i) { return at(shown.screen, row, board.first_cell + 4 * i).ch; };
            if (letter(0) == 'A' && letter(1) == 'B' && letter(2) == 'C') ++letter_rows;
        }
        EXPECT_EQ(letter_rows, 1) << "column letters A B C above the cells";
        for (int i = 0; i < 3; ++i) EXPECT_EQ(at(shown.screen, kCellRows[i], board.first_cell - 2).ch, '1' + i);
    }
    // Each panel value has a label ending before it, on the same row.
    for (const PanelPlace& value : kPanelPlaces) {
        const std::string left = model_row_text(shown.screen, value.row).substr(60, value.col - 61);
        EXPECT_NE(left.find(':'), std::string::npos) << "no label left of the value on row " << value.row;
    }
}

INSTANTIATE_TEST_SUITE_P(PlayScreenFiles, Backgrounds,
                         ::testing::Values(Background{"QRVL.ANS", true}, Background{"QRVL.ASC", false}),
                         [](const ::testing::TestParamInfo<Background>& param_info) {
                             return std::string(param_info.param.ansi ? "Colour" : "Plain");
                         });

// The whole play screen as the program draws it over each background.
class PlayScreenOver : public GameDirectory, public ::testing::WithParamInterface<Background> {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file(GetParam().file, read_data_file(GetParam().file));
        clock_use_test(kCallTime);  // waits call the hook below
        reset_door_for_test(call, nullptr, GetParam().ansi);
        wait_set_test_hook([this] {
            ADD_FAILURE() << "the play screen waited for a key";
            call.session.exit_requested = true;
        });
    }
    void TearDown() override {
        wait_set_test_hook(nullptr);
        GameDirectory::TearDown();
    }
};

void set_board(GameRecord& record, int board, const char* pieces) {
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        cell(record, board, c) = pieces[c - 1] == 'X' ? 1 : pieces[c - 1] == 'O' ? 2 : 0;
    }
}

TEST_P(PlayScreenOver, PiecesAndValuesLandOnThePicture) {
    GameRecord record;
    record.player1 = "Alexandra Smithers";
    record.player2 = "Bo";
    record.move_number = 12;
    record.last_played = "03/07/1994";
    record.shift_style = 3;
    // Each board has written and unwritten rows; board 3 is won by player 1.
    set_board(record, 1, "XOX......");
    set_board(record, 2, "....O....");
    set_board(record, 3, "XXX.OO...");
    redraw_play_screen(call, record);

    EXPECT_EQ(local_row(1).rfind(" Quorvale Version", 0), 0u) << local_row(1);
    EXPECT_EQ(local_row(4).substr(4, 14), "Being Played  ");
    EXPECT_EQ(local_row(4).substr(43, 14), "Alexandra Smit");
    const char* const board_rows[3][3] = {{"X \xb3 O \xb3 X", "  \xb3   \xb3  ", "  \xb3   \xb3  "},
                                          {"  \xb3   \xb3  ", "  \xb3 O \xb3  ", "  \xb3   \xb3  "},
                                          {"X \xb3 X \xb3 X", "  \xb3 O \xb3 O", "  \xb3   \xb3  "}};
    for (int b = 0; b < 3; ++b) {
        for (int r = 0; r < 3; ++r) {
            const int row = kCellRows[r];
            const int first = kBoardPlaces[b].first_cell;
            SCOPED_TRACE(where(row, first));
            EXPECT_EQ(local_row(row).substr(first - 1, 9), board_rows[b][r]);
            // A bar the program wrote and one the picture drew look the same.
            if (GetParam().ansi) {
                EXPECT_EQ(local_attr(first + 2, row), kPieceAttr);
                EXPECT_EQ(local_attr(first, row) & 0x70, kBlueBackground);
            }
        }
    }

    const std::string values[] = {"Alexandra Sm", "Bo          ", "12        ", "03/07/1994", "Horizontal"};
    for (int i = 0; i < 5; ++i) {
        const PanelPlace& place = kPanelPlaces[i];
        EXPECT_EQ(local_row(place.row).substr(place.col - 1, place.width), values[i]);
        // The blanks after a short value are the panel's own colour.
        if (GetParam().ansi) {
            const int last = place.col + place.width - 1;
            EXPECT_EQ(local_attr(last, place.row) & 0x70, local_attr(place.col, place.row) & 0x70)
                << where(place.row, place.col);
        }
    }
    for (int row = 17; row <= kTextAreaRows; ++row) {
        EXPECT_EQ(local_row(row), std::string(80, ' ')) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(PlayScreenFiles, PlayScreenOver,
                         ::testing::Values(Background{"QRVL.ANS", true}, Background{"QRVL.ASC", false}),
                         [](const ::testing::TestParamInfo<Background>& param_info) {
                             return std::string(param_info.param.ansi ? "Colour" : "Plain");
                         });

}  // namespace
