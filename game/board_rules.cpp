#include "game/board_rules.h"

#include <array>
#include <charconv>
#include <system_error>

namespace {

using Line = std::array<int, 3>;

// Rows, then columns, then the two diagonals.
constexpr std::array<Line, 8> kLines = {{
    {1, 2, 3}, {4, 5, 6}, {7, 8, 9},
    {1, 4, 7}, {2, 5, 8}, {3, 6, 9},
    {1, 5, 9}, {3, 5, 7},
}};

using ShiftMap = std::array<int, kCellsPerBoard>;

// The cell each cell's piece moves to; every map is one cycle through all
// nine cells, so nine shifts bring a board back.
constexpr ShiftMap kVertical = {4, 5, 6, 7, 8, 9, 2, 3, 1};
constexpr ShiftMap kHorizontal = {2, 3, 4, 5, 6, 7, 8, 9, 1};
constexpr ShiftMap kVolly = {2, 3, 6, 7, 4, 5, 8, 9, 1};

// The owner of a complete line, or 0.
std::uint8_t line_owner(const GameRecord& record, int board, const Line& line) {
    const std::uint8_t first = cell(record, board, line[0]);
    if (first == 0 || cell(record, board, line[1]) != first || cell(record, board, line[2]) != first) {
        return 0;
    }
    return first;
}

bool board_full(const GameRecord& record, int board) {
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        if (cell(record, board, c) == 0) {
            return false;
        }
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

BoardResult board_result(const GameRecord& record, int board) {
    std::uint8_t result = 0;
    for (const Line& line : kLines) {
        const std::uint8_t owner = line_owner(record, board, line);
        if (owner != 0) {
            // Any second line makes it Both, even the same player's.
            result = result == 0 ? owner : static_cast<std::uint8_t>(BoardResult::Both);
        }
    }
    if (result == 0 && board_full(record, board)) {
        return BoardResult::Scratch;
    }
    return static_cast<BoardResult>(result);
}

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
    const ShiftMap* map = shift_map(record.shift_style);
    if (map == nullptr || board_result(record, board) != BoardResult::InPlay) {
        return;
    }
    std::array<std::uint8_t, kCellsPerBoard> moved{};
    for (int from = 1; from <= kCellsPerBoard; ++from) {
        moved[static_cast<std::size_t>((*map)[static_cast<std::size_t>(from - 1)] - 1)] = cell(record, board, from);
    }
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        cell(record, board, c) = moved[static_cast<std::size_t>(c - 1)];
    }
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
