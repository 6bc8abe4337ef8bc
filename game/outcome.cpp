#include "game/outcome.h"

#include <array>
#include <vector>

#include "door/call.h"
#include "door/file_display.h"
#include "door/output.h"
#include "door/session.h"
#include "game/board_rules.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "game/play_screen.h"
#include "game/scores.h"
#include "support/text_helpers.h"

namespace {

constexpr std::size_t kNoticeWidth = 75;

enum class Ending { mover_won, opponent_won, all_scratched, tie };

constexpr const char* kYouWon = "You have won!  The other player will be notified when they play this game. ";
constexpr const char* kYouLost = "Sorry, your opponet has won more of the 3 than you did.  You have lost.    ";
constexpr const char* kAllScratched = "All 3 games are scratched.                                                 ";
constexpr const char* kTieNotice = "Games are a tie.                                                           ";
constexpr const char* kResignedNotice = "Your opponet has resigned the game.                                        ";

int mover(const GameRecord& r) { return r.turn == 1 ? 1 : 2; }
int opponent(const GameRecord& r) { return r.turn == 1 ? 2 : 1; }

void pass_turn(GameRecord& r) { r.turn = static_cast<std::uint8_t>(opponent(r)); }

bool any_board_in_play(const GameRecord& r) {
    for (int board = 1; board <= kBoards; ++board) {
        if (board_result(r, board) == BoardResult::InPlay) return true;
    }
    return false;
}

// Boards counted for each player: a board with lines of both counts for both.
std::array<int, 3> board_counts(const GameRecord& r) {
    std::array<int, 3> counts{};
    for (int board = 1; board <= kBoards; ++board) {
        const BoardResult result = board_result(r, board);
        if (result == BoardResult::Player1 || result == BoardResult::Both) ++counts[1];
        if (result == BoardResult::Player2 || result == BoardResult::Both) ++counts[2];
    }
    return counts;
}

bool all_scratched(const GameRecord& r) {
    for (int board = 1; board <= kBoards; ++board) {
        if (board_result(r, board) != BoardResult::Scratch) return false;
    }
    return true;
}

Ending choose_ending(const GameRecord& r) {
    const std::array<int, 3> counts = board_counts(r);
    if (counts[mover(r)] > counts[opponent(r)]) return Ending::mover_won;
    if (counts[mover(r)] < counts[opponent(r)]) return Ending::opponent_won;
    if (all_scratched(r)) return Ending::all_scratched;
    return Ending::tie;
}

std::string won_text(const GameRecord& r, int player) {
    return pad_right(printable_text(player_name(r, player)) + " Won!", kNoticeWidth).substr(0, kNoticeWidth);
}

// At the console both players see the notice, so it names the winner.
std::string ending_text(const GameRecord& r, Ending ending, GameStore store) {
    const bool local = store == GameStore::console;
    switch (ending) {
        case Ending::mover_won: return local ? won_text(r, mover(r)) : kYouWon;
        case Ending::opponent_won: return local ? won_text(r, opponent(r)) : kYouLost;
        case Ending::all_scratched: return kAllScratched;
        case Ending::tie: return kTieNotice;
    }
    return {};
}

std::uint8_t ending_status(const GameRecord& r, Ending ending) {
    switch (ending) {
        case Ending::mover_won: return static_cast<std::uint8_t>(mover(r));
        case Ending::opponent_won: return static_cast<std::uint8_t>(opponent(r));
        case Ending::all_scratched: return static_cast<std::uint8_t>(GameStatus::all_scratched);
        case Ending::tie: return static_cast<std::uint8_t>(GameStatus::tie);
    }
    return 0;
}

// The first announcement records the scores; the second frees the slot. A
// tie is announced once and frees the slot at once. The points are worked out
// here and given only once the slot is saved, so that a result is scored once.
std::vector<Award> score_or_free(GameRecord& r, Ending ending) {
    ++r.result_views;
    const bool first = r.result_views == 1;
    std::vector<Award> awards;
    if (first && (ending == Ending::tie || ending == Ending::all_scratched)) {
        awards = {{r.player1, 1}, {r.player2, 1}};
    } else if (first) {
        awards = {{player_name(r, ending_status(r, ending)), 2}};
    }
    if (ending == Ending::tie || !first) r.player1 = kWaiting;
    return awards;
}

// Writes the ended game, once the player has read a message the opponent left
// meanwhile; false (after telling the caller) when it could not be saved, in
// which case nothing is announced or scored.
bool save_ended(Call& call, const League& league, GameInHand& game, GameStore store) {
    const SlotSave result = save_showing_arrivals(call, league, game, store, true);
    if (result == SlotSave::saved) return true;
    show_unsaved(call, game.record, unsaved_text(result, SaveKind::change));
    return false;
}

}  // namespace

void draw_notice(Call& call, const std::string& text) {
    if (call.session.ansi) send_text(call, "\x1b[1;37m\x1b[44m");
    cursor_to(call, 1, 20);
    send_line(call, "\xc9" + std::string(77, '\xcd') + "\xbb");
    cursor_to(call, 1, 21);
    send_text(call, "\xba " + text + " \xba");
    cursor_to(call, 1, 22);
    send_line(call, "\xc8" + std::string(77, '\xcd') + "\xbc\x1b[0m");
}

bool end_game_for_mover(GameRecord& r, std::vector<Award>& awards) {
    awards.clear();
    if (r.status == static_cast<std::uint8_t>(GameStatus::resigned)) {
        r.player1 = kWaiting;
        pass_turn(r);
        return true;
    }
    if (any_board_in_play(r)) return false;
    const Ending ending = choose_ending(r);
    r.status = ending_status(r, ending);
    awards = score_or_free(r, ending);
    pass_turn(r);
    return true;
}

bool give_awards(Call& call, const GameConfig& config, const std::vector<Award>& awards, const std::string& house) {
    bool scored = true;
    for (const Award& award : awards) {
        if (!house.empty() && award.player == house) continue;
        scored = record_points(call, config, award.player, award.points) && scored;
    }
    return scored;
}

bool settle_game(Call& call, const GameConfig& config, GameInHand& game, const Seat& seat) {
    GameRecord& r = game.record;
    const bool ended_before = r.status != static_cast<std::uint8_t>(GameStatus::in_play);
    const bool mover_at_keyboard = player_to_move(r) == seat.player;
    // An ended game is announced a second time only to the player it waits
    // on; anyone else sees the boards and changes nothing.
    if (ended_before && !mover_at_keyboard) {
        press_any_key(call);
        return true;
    }
    const bool resigned = r.status == static_cast<std::uint8_t>(GameStatus::resigned);
    // The notice is worded before the record changes: the console's names the winner.
    const std::string notice =
        resigned || any_board_in_play(r) ? kResignedNotice : ending_text(r, choose_ending(r), seat.store);
    std::vector<Award> awards;
    if (!end_game_for_mover(r, awards)) return false;
    if (!save_ended(call, config.league, game, seat.store)) return true;
    draw_notice(call, notice);
    if (resigned && call.session.ansi) send_text(call, "\x1b[0m");
    if (!give_awards(call, config, awards, seat.house)) show_line_on_play_screen(call, kScoreNotSaved);
    press_any_key(call);
    return true;
}
