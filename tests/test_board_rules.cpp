// Board results, typed moves, placing pieces and the shift styles.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/board_rules.h"
#include "game/game_record.h"

namespace {

// A board drawn as nine characters row by row: '.' empty, 'X' player 1,
// 'O' player 2.
using Picture = const char*;

constexpr int kBoard = 2;  // the middle board, so an off-by-one board shows

GameRecord with_board(Picture picture, ShiftStyle style = ShiftStyle::None) {
    GameRecord record;
    record.shift_style = static_cast<std::uint8_t>(style);
    // Pieces on the neighbouring boards that a wrong board number would touch.
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        cell(record, 1, c) = 2;
        cell(record, 3, c) = 1;
    }
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        const char piece = picture[c - 1];
        cell(record, kBoard, c) = piece == 'X' ? 1 : piece == 'O' ? 2 : 0;
    }
    return record;
}

std::string picture_of(const GameRecord& record, int board = kBoard) {
    std::string picture;
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        const std::uint8_t piece = cell(record, board, c);
        picture += piece == 1 ? 'X' : piece == 2 ? 'O' : '.';
    }
    return picture;
}

void expect_neighbours_untouched(const GameRecord& record) {
    EXPECT_EQ(picture_of(record, 1), "OOOOOOOOO");
    EXPECT_EQ(picture_of(record, 3), "XXXXXXXXX");
}

TEST(BoardResult, LinesAndFullBoards) {
    struct Case {
        Picture board;
        BoardResult result;
    };
    const std::vector<Case> cases = {
        {".........", BoardResult::InPlay},
        {"XX.OO....", BoardResult::InPlay},
        // Each of the eight lines on its own.
        {"XXX.O.O..", BoardResult::Player1},
        {"X..OOO.X.", BoardResult::Player2},
        {"O.O.X.XXX", BoardResult::Player1},
        {"XO.XO.X..", BoardResult::Player1},
        {"XO.XO..OX", BoardResult::Player2},
        {".XO.XO.X.", BoardResult::Player1},
        {"X.O.XO..O", BoardResult::Player2},
        {"XO..XO..X", BoardResult::Player1},
        {"X.O.O.O.X", BoardResult::Player2},
        // Two lines of the same player: a row and a column through one corner.
        {"XXXX..X..", BoardResult::Both},
        // Both diagonals.
        {"O.O.O.O.O", BoardResult::Both},
        // A line of each player.
        {"XXXOOO...", BoardResult::Both},
        // Full without a line.
        {"XOXXOOOXX", BoardResult::Scratch},
        // Full with exactly one line belongs to its owner.
        {"XXXOOXXOO", BoardResult::Player1},
        {"XOXOOOXXO", BoardResult::Player2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        EXPECT_EQ(board_result(with_board(c.board), kBoard), c.result);
    }
}

TEST(BoardResult, PlacementCompletingRowAndColumnIsBoth) {
    GameRecord record = with_board(".XXX..X..");
    ASSERT_EQ(board_result(record, kBoard), BoardResult::InPlay);
    record.turn = 1;
    place_piece(record, kBoard, 1);
    EXPECT_EQ(picture_of(record), "XXXX..X..");
    EXPECT_EQ(board_result(record, kBoard), BoardResult::Both);
}

TEST(BoardPlace, WritesTheTurnIntoTheCellOfTheBoard) {
    GameRecord record = with_board(".........");
    record.turn = 1;
    place_piece(record, kBoard, 1);
    record.turn = 2;
    place_piece(record, kBoard, 9);
    place_piece(record, kBoard, 5);
    EXPECT_EQ(picture_of(record), "X...O...O");
    expect_neighbours_untouched(record);
}

TEST(BoardShift, OneStepUnderEachStyle) {
    struct Case {
        Picture before;
        ShiftStyle style;
        Picture after;
    };
    const std::vector<Case> cases = {
        // X in A1 and O in C1.
        {"X.O......", ShiftStyle::Vertical, "...X.O..."},
        {"X.O......", ShiftStyle::Horizontal, ".X.O....."},
        {"X.O......", ShiftStyle::Volly, ".X...O..."},
        {"X.O......", ShiftStyle::None, "X.O......"},
        // C3 goes to A1 under every moving style.
        {"........X", ShiftStyle::Vertical, "X........"},
        {"........X", ShiftStyle::Horizontal, "X........"},
        {"........X", ShiftStyle::Volly, "X........"},
        // Five pieces move at once; none is lost where one cell's piece
        // lands on a cell not yet moved.
        {"XXOOO....", ShiftStyle::Vertical, "...XXOOO."},
        {"XXOOO....", ShiftStyle::Horizontal, ".XXOOO..."},
        {"XXOOO....", ShiftStyle::Volly, ".XXO.OO.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " style " + std::to_string(static_cast<int>(c.style)));
        GameRecord record = with_board(c.before, c.style);
        shift_board(record, kBoard);
        EXPECT_EQ(picture_of(record), c.after);
        expect_neighbours_untouched(record);
    }
}

// Following one piece round the board shows each style is the single cycle
// of its table, and nine shifts bring the board back.
TEST(BoardShift, EachMovingStyleIsOneCycleOfNine) {
    struct Case {
        ShiftStyle style;
        std::array<int, 9> path;  // the cells a piece starting in A1 visits
    };
    const std::vector<Case> cases = {
        {ShiftStyle::Vertical, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
        {ShiftStyle::Horizontal, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {ShiftStyle::Volly, {1, 2, 3, 6, 5, 4, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        GameRecord record = with_board("X........", c.style);
        for (int step = 0; step < 9; ++step) {
            std::string expected(9, '.');
            expected[static_cast<std::size_t>(c.path[static_cast<std::size_t>(step)] - 1)] = 'X';
            EXPECT_EQ(picture_of(record), expected) << "after " << step << " shifts";
            shift_board(record, kBoard);
        }
        EXPECT_EQ(picture_of(record), "X........");
    }
}

TEST(BoardShift, NoneAndUnknownStylesNeverMove) {
    for (std::uint8_t style : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{5}, std::uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(style));
        GameRecord record = with_board("XO.O..X..");
        record.shift_style = style;
        for (int step = 1; step <= 9; ++step) {
            shift_board(record, kBoard);
            EXPECT_EQ(picture_of(record), "XO.O..X..") << "after " << step;
        }
    }
}

TEST(BoardShift, ShiftsCanCompleteLines) {
    struct Case {
        Picture before;
        ShiftStyle style;
        Picture after;
        BoardResult result;
    };
    const std::vector<Case> cases = {
        // X on 3,4,5 and O on 6,7,8 become rows 2 and 3 under Horizontal.
        {"..XXXOOO.", ShiftStyle::Horizontal, "...XXXOOO", BoardResult::Both},
        // Only X's row comes together.
        {"..XXX.O.O", ShiftStyle::Horizontal, "O..XXX.O.", BoardResult::Player1},
        // O's column A under Vertical comes from cells 9, 1 and 4.
        {"O..O.X.XO", ShiftStyle::Vertical, "O.XO..O.X", BoardResult::Player2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        GameRecord record = with_board(c.before, c.style);
        ASSERT_EQ(board_result(record, kBoard), BoardResult::InPlay);
        shift_board(record, kBoard);
        EXPECT_EQ(picture_of(record), c.after);
        EXPECT_EQ(board_result(record, kBoard), c.result);
    }
}

TEST(BoardShift, DecidedBoardsKeepTheirPieces) {
    const std::vector<Picture> decided = {"XXX.O.O..", "XXXOOO...", "XOXXOOOXX"};
    for (Picture board : decided) {
        for (ShiftStyle style : {ShiftStyle::Vertical, ShiftStyle::Horizontal, ShiftStyle::Volly}) {
            SCOPED_TRACE(std::string(board) + " style " + std::to_string(static_cast<int>(style)));
            GameRecord record = with_board(board, style);
            // Checked after every shift: nine wrong shifts would come full circle.
            for (int step = 1; step <= 9; ++step) {
                shift_board(record, kBoard);
                EXPECT_EQ(picture_of(record), board) << "after " << step;
            }
        }
    }
}

TEST(BoardMove, TypedMoves) {
    struct Case {
        const char* typed;
        MoveCheck check;
        int cell;
    };
    // Board: X in B2 only.
    const std::vector<Case> cases = {
        {"A1", MoveCheck::valid, 1},
        {"C1", MoveCheck::valid, 3},
        {"A2", MoveCheck::valid, 4},
        {"C3", MoveCheck::valid, 9},
        {"A03", MoveCheck::valid, 7},
        {"B2", MoveCheck::occupied, 0},
        {"A4", MoveCheck::out_of_range, 0},
        {"C0", MoveCheck::out_of_range, 0},
        {"B99999999999", MoveCheck::out_of_range, 0},
        {"A", MoveCheck::bad_format, 0},
        {"AB", MoveCheck::bad_format, 0},
        {"A1X", MoveCheck::bad_format, 0},
        {"A+1", MoveCheck::bad_format, 0},
        {"A-1", MoveCheck::bad_format, 0},
        {"A 1", MoveCheck::bad_format, 0},
        {"D1", MoveCheck::not_a_move, 0},
        {"!", MoveCheck::not_a_move, 0},
        {"a1", MoveCheck::not_a_move, 0},  // upper-casing is the caller's job
        {"", MoveCheck::not_a_move, 0},
    };
    const GameRecord record = with_board("....X....");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        const ParsedMove move = parse_move(record, c.typed, kBoard);
        EXPECT_EQ(move.check, c.check);
        EXPECT_EQ(move.cell, c.cell);
    }
}

// The format is checked before the range, and the range before the board.
TEST(BoardMove, ChecksComeInOrder) {
    const GameRecord full = with_board("XOXXOOOXX");
    EXPECT_EQ(parse_move(full, "A9", kBoard).check, MoveCheck::out_of_range);
    EXPECT_EQ(parse_move(full, "AA", kBoard).check, MoveCheck::bad_format);
    EXPECT_EQ(parse_move(full, "Q1", kBoard).check, MoveCheck::not_a_move);
    EXPECT_EQ(parse_move(full, "C2", kBoard).check, MoveCheck::occupied);
    // Board 1 of the fixture is full of O, board 3 of X: the board number counts.
    GameRecord record = with_board(".........");
    EXPECT_EQ(parse_move(record, "B2", 1).check, MoveCheck::occupied);
    EXPECT_EQ(parse_move(record, "B2", kBoard).check, MoveCheck::valid);
}

TEST(BoardMove, ErrorTexts) {
    EXPECT_EQ(move_error_text(MoveCheck::bad_format, "AB"),
              " Use format L#. For example: A1 for the upperleft corner.");
    EXPECT_EQ(move_error_text(MoveCheck::out_of_range, "A4"), "That piece is out of range.");
    EXPECT_EQ(move_error_text(MoveCheck::occupied, "B2"), "There is already a peice at B2.");
    EXPECT_EQ(move_error_text(MoveCheck::not_a_move, "D1"), "");
    EXPECT_EQ(move_error_text(MoveCheck::valid, "A1"), "");
}

}  // namespace
