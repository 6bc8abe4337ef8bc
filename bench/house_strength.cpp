// The house player's strength: games of each level against a random mover
// and against a one-move-greedy player, the house as player 2 (it joins the
// games callers start), the shift styles taken in turn. Prints wins, ties and
// losses, and the median and worst time the house took for a turn: on the
// wall clock, which a loaded machine stretches, and in processor time, what
// the search itself costs. Prints figures; passes or fails nothing.
//
// Usage: house_strength [games per pairing] [first seed]   (default 1000 and 1)

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "game/board_rules.h"
#include "game/house_search.h"

namespace {

enum class Opponent { random_mover, greedy };

const char* opponent_name(Opponent o) { return o == Opponent::random_mover ? "random" : "greedy"; }

// A board as its player sees it right after the turn: won best, then still
// open, then neither's, then lost.
int greedy_rank(BoardResult result, std::uint8_t player) {
    if (result == BoardResult::InPlay) return 2;
    if (result == BoardResult::Both || result == BoardResult::Scratch) return 1;
    return static_cast<std::uint8_t>(result) == player ? 3 : 0;
}

std::vector<int> empty_cells(const BoardCells& cells) {
    std::vector<int> empty;
    for (int c = 0; c < kCellsPerBoard; ++c) {
        if (cells[static_cast<std::size_t>(c)] == 0) empty.push_back(c + 1);
    }
    return empty;
}

// The opponent's turn: a random empty cell on each board in play, or the
// cell that leaves the board best for it after its own placement (and the
// shift that follows it), drawn among equals.
HouseTurn opponent_turn(const GameRecord& record, Opponent opponent, std::mt19937_64& draw) {
    HouseTurn turn;
    for (int board = 1; board <= kBoards; ++board) {
        const BoardCells cells = board_cells(record, board);
        if (cells_result(cells) != BoardResult::InPlay) continue;
        std::vector<int> choices = empty_cells(cells);
        if (opponent == Opponent::greedy) {
            std::vector<int> best;
            int best_rank = -1;
            for (const int c : choices) {
                BoardCells next = cells;
                next[static_cast<std::size_t>(c - 1)] = record.turn;
                if (record.turn == 2) shift_cells(next, record.shift_style);
                const int rank = greedy_rank(cells_result(next), record.turn);
                if (rank > best_rank) best.clear();
                if (rank >= best_rank) {
                    best_rank = rank;
                    best.push_back(c);
                }
            }
            choices = best;
        }
        std::uniform_int_distribution<std::size_t> pick(0, choices.size() - 1);
        turn.cells[static_cast<std::size_t>(board - 1)] = choices[pick(draw)];
    }
    return turn;
}

bool any_in_play(const GameRecord& record) {
    for (int board = 1; board <= kBoards; ++board) {
        if (board_result(record, board) == BoardResult::InPlay) return true;
    }
    return false;
}

// Boards counted for player 2 minus those for player 1.
int house_margin(const GameRecord& record) {
    int margin = 0;
    for (int board = 1; board <= kBoards; ++board) {
        const BoardResult result = board_result(record, board);
        if (result == BoardResult::Player2) ++margin;
        if (result == BoardResult::Player1) --margin;
    }
    return margin;
}

struct Tally {
    int wins = 0;
    int ties = 0;
    int losses = 0;
    std::vector<double> turn_ms;
    std::vector<double> turn_cpu_ms;
};

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median_of(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

double worst_of(const std::vector<double>& ms) { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }

void play_one(int level, Opponent opponent, std::uint8_t style, std::mt19937_64& draw, Tally& tally) {
    GameRecord record;
    record.shift_style = style;
    record.turn = 1;
    while (any_in_play(record)) {
        HouseTurn turn;
        if (record.turn == 2) {
            const std::uint64_t seed = draw();
            const double cpu_start = cpu_ms();
            const auto start = std::chrono::steady_clock::now();
            turn = choose_house_turn(record, level, seed);
            const auto end = std::chrono::steady_clock::now();
            tally.turn_cpu_ms.push_back(cpu_ms() - cpu_start);
            tally.turn_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        } else {
            turn = opponent_turn(record, opponent, draw);
        }
        place_house_turn(record, turn);
        record.turn = record.turn == 1 ? 2 : 1;
    }
    const int margin = house_margin(record);
    if (margin > 0) ++tally.wins;
    if (margin == 0) ++tally.ties;
    if (margin < 0) ++tally.losses;
}

double percent(int part, int whole) { return whole == 0 ? 0 : 100.0 * part / whole; }

}  // namespace

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::uint64_t first_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::printf("%d games per pairing; the house is player 2; styles None, Vertical, Horizontal, Volly in turn\n",
                games);
    std::printf("%-6s %-7s %6s %6s %6s %8s %10s %10s %10s %10s\n", "level", "against", "wins", "ties", "losses",
                "win %", "median ms", "worst ms", "cpu median", "cpu worst");
    for (int level = kHouseWeakest; level <= kHouseStrongest; ++level) {
        for (const Opponent opponent : {Opponent::random_mover, Opponent::greedy}) {
            std::mt19937_64 draw(first_seed * 1000 + static_cast<std::uint64_t>(level) * 10 +
                                 static_cast<std::uint64_t>(opponent));
            Tally tally;
            for (int g = 0; g < games; ++g) {
                play_one(level, opponent, static_cast<std::uint8_t>(1 + g % 4), draw, tally);
            }
            std::printf("%-6d %-7s %6d %6d %6d %7.1f%% %10.3f %10.3f %10.3f %10.3f\n", level, opponent_name(opponent),
                        tally.wins, tally.ties, tally.losses, percent(tally.wins, games), median_of(tally.turn_ms),
                        worst_of(tally.turn_ms), median_of(tally.turn_cpu_ms), worst_of(tally.turn_cpu_ms));
        }
    }
    return 0;
}
