#include "game/board_rules.h"

#include <array>
#include <charconv>
#include <system_error>

namespace {

using ShiftMap = std::array<int, kCellsPerBoard>;

// The cell each cell's piece moves to; every map is one cycle through all
// nine cells, so nine shifts bring a board back.
constexpr ShiftMap kVertical = {4, 5, 6, 7, 8, 9, 2, 3, 1};
constexpr ShiftMap kHorizontal = {2, 3, 4, 5, 6, 7, 8, 9, 1};
constexpr ShiftMap kVolly = {2, 3, 6, 7, 4, 5, 8, 9, 1};

// The owner of a complete line, or 0.
std::uint8_t line_owner(const BoardCells& cells, const BoardLine& line) {
    const std::uint8_t first = cells[static_cast<std::size_t>(line[0] - 1)];
    if (first == 0 || cells[static_cast<std::size_t>(line[1] - 1)] != first ||
        cells[static_cast<std::size_t>(line[2] - 1)] != first) {
        return 0;
    }
    return first;
}

bool board_full(const BoardCells& cells) {
    for (const std::uint8_t c : cells) {
        if (c == 0) return false;
    }
    return true;
}

// Null for None and for any code the record should not hold.
const ShiftMap* shift_map(std::uint8_t style) {
    switch (static_cast<ShiftStyle>(style)) {
    case ShiftStyle::Vertical:
        return &kVertical;
    case ShiftStyle::Horizontal:
        return &kHorizontal;
    case ShiftStyle::Volly:
        return &kVolly;
    case ShiftStyle::None:
        break;
    }
    return nullptr;
}

// The row typed after the column letter: a whole decimal number or nothing.
// Signs and blanks make it no number; a number too large for an int is still
// a number, just out of range.
MoveCheck read_row(const std::string& rest, int& row) {
    if (rest.empty() || rest.front() == '-') {
        return MoveCheck::bad_format;
    }
    const char* const last = rest.data() + rest.size();
    const auto [end, error] = std::from_chars(rest.data(), last, row);
    if (error == std::errc::result_out_of_range && end == last) {
        return MoveCheck::out_of_range;
    }
    if (error != std::errc{} || end != last) {
        return MoveCheck::bad_format;
    }
    return row < 1 || row > 3 ? MoveCheck::out_of_range : MoveCheck::valid;
}

}  // namespace

BoardCells board_cells(const GameRecord& record, int board) {
    BoardCells cells{};
    for (int c = 1; c <= kCellsPerBoard; ++c) cells[static_cast<std::size_t>(c - 1)] = cell(record, board, c);
    return cells;
}

BoardResult cells_result(const BoardCells& cells) {
    std::uint8_t result = 0;
    for (const BoardLine& line : kBoardLines) {
        const std::uint8_t owner = line_owner(cells, line);
        if (owner != 0) {
            // Any second line makes it Both, even the same player's.
            result = result == 0 ? owner : static_cast<std::uint8_t>(BoardResult::Both);
        }
    }
    if (result == 0 && board_full(cells)) {
        return BoardResult::Scratch;
    }
    return static_cast<BoardResult>(result);
}

void shift_cells(BoardCells& cells, std::uint8_t style) {
    const ShiftMap* map = shift_map(style);
    if (map == nullptr || cells_result(cells) != BoardResult::InPlay) {
        return;
    }
    BoardCells moved{};
    for (std::size_t from = 0; from < cells.size(); ++from) {
        moved[static_cast<std::size_t>((*map)[from] - 1)] = cells[from];
    }
    cells = moved;
}

BoardResult board_result(const GameRecord& record, int board) { return cells_result(board_cells(record, board)); }

ParsedMove parse_move(const GameRecord& record, const std::string& typed, int board) {
    if (typed.empty() || typed[0] < 'A' || typed[0] > 'C') {
        return {MoveCheck::not_a_move, 0};
    }
    int row = 0;
    const MoveCheck check = read_row(typed.substr(1), row);
    if (check != MoveCheck::valid) {
        return {check, 0};
    }
    const int cell_number = 3 * (row - 1) + (typed[0] - 'A' + 1);
    if (cell(record, board, cell_number) != 0) {
        return {MoveCheck::occupied, 0};
    }
    return {MoveCheck::valid, cell_number};
}

void place_piece(GameRecord& record, int board, int cell_number) {
    cell(record, board, cell_number) = record.turn;
}

void shift_board(GameRecord& record, int board) {
    BoardCells cells = board_cells(record, board);
    shift_cells(cells, record.shift_style);
    for (int c = 1; c <= kCellsPerBoard; ++c) cell(record, board, c) = cells[static_cast<std::size_t>(c - 1)];
}

std::string move_error_text(MoveCheck check, const std::string& typed) {
    switch (check) {
    case MoveCheck::bad_format:
        return " Use format L#. For example: A1 for the upperleft corner.";
    case MoveCheck::out_of_range:
        return "That piece is out of range.";
    case MoveCheck::occupied:
        return "There is already a peice at " + typed + ".";
    case MoveCheck::not_a_move:
    case MoveCheck::valid:
        break;
    }
    return {};
}
