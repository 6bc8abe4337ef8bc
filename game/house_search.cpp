#include "game/house_search.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int kStates = 19683;  // 3 to the 9th: every way nine cells can hold nothing, X or O

// Plies each level looks ahead: a placement and the reply, or two of each.
constexpr int kPliesAhead[] = {0, 2, 4};

// How much a level 3 player counts on the opponent finding the best reply,
// against any reply at all, when it weighs cells that keep the same result.
constexpr double kOpponentCare = 0.5;

// What a result one placement later is worth against the same result now:
// a quicker win is taken first, a loss put off.
constexpr double kLater = 0.99;

// Worths closer than this are equal: the best cells are chosen among them.
constexpr double kTieMargin = 1e-9;

std::uint8_t other(std::uint8_t player) { return player == 1 ? 2 : 1; }

bool decided(BoardResult result) { return result != BoardResult::InPlay; }

// A decided board as the player sees it: 1 won, -1 lost, 0 both lines or scratched.
int worth_of(BoardResult result, std::uint8_t player) {
    if (result == BoardResult::Player1) return player == 1 ? 1 : -1;
    if (result == BoardResult::Player2) return player == 2 ? 1 : -1;
    return 0;
}

// The board once the player has put a piece in the cell (0-based), shifted
// along the style when player 2 placed and the board is still in play: one
// placement and what follows it before the other player places.
BoardCells after_placing(BoardCells cells, std::size_t empty_cell, std::uint8_t player, std::uint8_t style) {
    cells[empty_cell] = player;
    if (player == 2) shift_cells(cells, style);
    return cells;
}

int state_index(const BoardCells& cells, std::uint8_t to_move) {
    int code = 0;
    for (const std::uint8_t c : cells) code = code * 3 + c;
    return code * 2 + (to_move - 1);
}

// A few of at most nine things, kept on the stack: the search makes many.
template <typename T>
struct UpToNine {
    std::array<T, kCellsPerBoard> items{};
    std::size_t count = 0;
    void push_back(const T& item) { items[count++] = item; }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + count; }
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
};

// The empty cells, 0-based.
UpToNine<std::size_t> empty_cells(const BoardCells& cells) {
    UpToNine<std::size_t> empty;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cells[c] == 0) empty.push_back(c);
    }
    return empty;
}

// --- Level 3: every board searched to its end --------------------------------

// A board's worth for one player: the result best play on both sides gives,
// and, playing for that result, the result to be expected of an opponent who
// finds the best reply only part of the time.
struct Worth {
    int best = 0;
    double expected = 0;
};

// Each position is searched once (a table of every position a board can be
// in, with the player to move), so the whole game ahead fits in a few
// milliseconds.
class BoardSolver {
public:
    BoardSolver(std::uint8_t player, std::uint8_t style) : player_(player), style_(style), table_(kStates * 2) {}

    // The board as it will be after the placement in the cell.
    Worth after(const BoardCells& cells, std::size_t empty_cell, std::uint8_t mover) {
        const BoardCells next = after_placing(cells, empty_cell, mover, style_);
        const BoardResult result = cells_result(next);
        if (decided(result)) {
            const int worth = worth_of(result, player_);
            return {worth, static_cast<double>(worth)};
        }
        const Worth later = worth_of_position(next, other(mover));
        return {later.best, later.expected * kLater};
    }

private:
    // Kept small: the table has a place for every position.
    struct Entry {
        bool known = false;
        std::int8_t best = 0;
        float expected = 0;
    };

    Worth worth_of_position(const BoardCells& cells, std::uint8_t to_move) {
        Entry& entry = table_[static_cast<std::size_t>(state_index(cells, to_move))];
        if (entry.known) return {entry.best, entry.expected};
        UpToNine<Worth> replies;
        for (const std::size_t c : empty_cells(cells)) replies.push_back(after(cells, c, to_move));
        const Worth worth = to_move == player_ ? own_choice(replies) : opponents_choice(replies);
        entry = {true, static_cast<std::int8_t>(worth.best), static_cast<float>(worth.expected)};
        return worth;
    }

    // The player keeps the best result and, of the cells that keep it, hopes
    // for the most.
    static Worth own_choice(const UpToNine<Worth>& replies) {
        Worth chosen{std::numeric_limits<int>::min(), 0};
        for (const Worth& w : replies) {
            if (w.best > chosen.best || (w.best == chosen.best && w.expected > chosen.expected)) chosen = w;
        }
        return chosen;
    }

    static Worth opponents_choice(const UpToNine<Worth>& replies) {
        Worth chosen{std::numeric_limits<int>::max(), 0};
        double lowest = std::numeric_limits<double>::max();
        double sum = 0;
        for (const Worth& w : replies) {
            chosen.best = std::min(chosen.best, w.best);
            lowest = std::min(lowest, w.expected);
            sum += w.expected;
        }
        const double mean = sum / static_cast<double>(replies.size());
        chosen.expected = kOpponentCare * lowest + (1 - kOpponentCare) * mean;
        return chosen;
    }

    std::uint8_t player_;
    std::uint8_t style_;
    std::vector<Entry> table_;
};

// --- Levels 1 and 2: alpha-beta a few placements deep ------------------------

// Open lines of a board still in play, for the player: a line that only the
// player holds counts, more so with two pieces on it; the opponent's count
// against. Well below a won board's 1, whatever the board.
double estimate(const BoardCells& cells, std::uint8_t player) {
    static constexpr double kPieceWorth[] = {0, 0.01, 0.05};
    double sum = 0;
    for (const BoardLine& line : kBoardLines) {
        int own = 0;
        int theirs = 0;
        for (const int c : line) {
            if (cells[static_cast<std::size_t>(c - 1)] == player) ++own;
            if (cells[static_cast<std::size_t>(c - 1)] == other(player)) ++theirs;
        }
        if (theirs == 0) sum += kPieceWorth[own];
        if (own == 0) sum -= kPieceWorth[theirs];
    }
    return sum;
}

// The board's worth for the player to move, searched `plies` placements deep
// (negamax with alpha-beta cut-offs). A result one placement later counts
// kLater of itself, so the window is widened by as much for the replies.
double alpha_beta(const BoardCells& cells, std::uint8_t to_move, std::uint8_t style, int plies, double alpha,
                  double beta) {
    if (plies == 0) return estimate(cells, to_move);
    double best = -std::numeric_limits<double>::max();
    for (const std::size_t c : empty_cells(cells)) {
        const BoardCells next = after_placing(cells, c, to_move, style);
        const BoardResult result = cells_result(next);
        const double worth = decided(result) ? worth_of(result, to_move)
                                             : -kLater * alpha_beta(next, other(to_move), style, plies - 1,
                                                                    -beta / kLater, -alpha / kLater);
        best = std::max(best, worth);
        alpha = std::max(alpha, worth);
        if (alpha >= beta) break;
    }
    return best;
}

// One board's cell (1..9): the best of its empty cells, drawn by the
// generator among equals.
int choose_cell(const BoardCells& cells, std::uint8_t mover, std::uint8_t style, int level, std::mt19937_64& draw) {
    std::vector<std::size_t> best_cells;
    double best = -std::numeric_limits<double>::max();
    std::optional<BoardSolver> solver;
    if (level >= kHouseStrongest) solver.emplace(mover, style);
    for (const std::size_t c : empty_cells(cells)) {
        double worth = 0;
        if (solver) {
            const Worth w = solver->after(cells, c, mover);
            worth = w.best * 4.0 + w.expected;  // the result first; the hope only between equal results
        } else {
            const BoardCells next = after_placing(cells, c, mover, style);
            const BoardResult result = cells_result(next);
            const int plies = kPliesAhead[std::clamp(level, kHouseWeakest, kHouseStrongest - 1)] - 1;
            worth = decided(result) ? worth_of(result, mover)
                                    : -kLater * alpha_beta(next, other(mover), style, plies, -2.0, 2.0);
        }
        if (worth > best + kTieMargin) {
            best = worth;
            best_cells.clear();
        }
        if (worth > best - kTieMargin) best_cells.push_back(c);
    }
    if (best_cells.empty()) return 0;
    std::uniform_int_distribution<std::size_t> pick(0, best_cells.size() - 1);
    return static_cast<int>(best_cells[pick(draw)]) + 1;
}

}  // namespace

HouseTurn choose_house_turn(const GameRecord& record, int level, std::uint64_t seed) {
    std::mt19937_64 draw(seed);
    HouseTurn turn;
    for (int board = 1; board <= kBoards; ++board) {
        const BoardCells cells = board_cells(record, board);
        if (decided(cells_result(cells))) continue;
        turn.cells[static_cast<std::size_t>(board - 1)] =
            choose_cell(cells, record.turn, record.shift_style, level, draw);
    }
    return turn;
}

void place_house_turn(GameRecord& record, const HouseTurn& turn) {
    for (int board = 1; board <= kBoards; ++board) {
        const int c = turn.cells[static_cast<std::size_t>(board - 1)];
        if (c < 1 || c > kCellsPerBoard || board_result(record, board) != BoardResult::InPlay) continue;
        if (cell(record, board, c) == 0) place_piece(record, board, c);
    }
    if (record.turn != 2) return;
    for (int board = 1; board <= kBoards; ++board) shift_board(record, board);
}

int solved_board_value(const BoardCells& cells, std::uint8_t to_move, std::uint8_t style) {
    const BoardResult result = cells_result(cells);
    if (decided(result)) return worth_of(result, to_move);
    BoardSolver solver(to_move, style);
    int best = -1;
    for (const std::size_t c : empty_cells(cells)) best = std::max(best, solver.after(cells, c, to_move).best);
    return best;
}
