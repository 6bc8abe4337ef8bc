// The rules of the three boards: results, moves typed by a player, placing a
// piece and the shift styles. Pure functions of a game record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/game_record.h"

enum class BoardResult : std::uint8_t { InPlay = 0, Player1 = 1, Player2 = 2, Both = 3, Scratch = 4 };

enum class ShiftStyle : std::uint8_t { None = 1, Vertical = 2, Horizontal = 3, Volly = 4 };

enum class MoveCheck { not_a_move, bad_format, out_of_range, occupied, valid };

struct ParsedMove {
    MoveCheck check = MoveCheck::not_a_move;
    int cell = 0;  // 1..9 when valid
};

// One board's nine cells, cell 1 first: what the rules below work on, and
// what a search of the game copies cheaply.
using BoardCells = std::array<std::uint8_t, kCellsPerBoard>;

BoardCells board_cells(const GameRecord& record, int board);

// The cells (1..9) of a line that wins a board: rows, then columns, then the
// two diagonals.
using BoardLine = std::array<int, 3>;
constexpr std::array<BoardLine, 8> kBoardLines = {{
    {1, 2, 3}, {4, 5, 6}, {7, 8, 9},
    {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
    {1, 5, 9}, {3, 5, 7},
}};

BoardResult cells_result(const BoardCells& cells);

// Moves the pieces one step along the style, when the cells are still in play.
void shift_cells(BoardCells& cells, std::uint8_t style);

BoardResult board_result(const GameRecord& record, int board);

// Checks a typed move (already upper case) for a board.
ParsedMove parse_move(const GameRecord& record, const std::string& typed, int board);

// Writes the value of the record's turn into the cell.
void place_piece(GameRecord& record, int board, int cell_number);

// Moves the board's pieces one step along the record's shift style; a
// decided board is left alone.
void shift_board(GameRecord& record, int board);

// The words for a move that cannot be made (bad format, out of range, occupied).
std::string move_error_text(MoveCheck check, const std::string& typed);
