#include "game/house.h"

#include "door/node_registry.h"
#include "game/game_file.h"
#include "game/house_search.h"
#include "game/league_game.h"
#include "game/shared_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "support/text_helpers.h"

namespace {

bool is_house(const std::string& name, const GameOptions& options) {
    return !options.house_name.empty() && name == options.house_name;
}

// A caller of the game is in the door on another node.
bool caller_in_door(const GameRecord& record, const std::vector<std::string>& in_door) {
    for (const std::string& name : in_door) {
        if (name == record.player1 || (name == record.player2 && record.player2 != kWaiting)) return true;
    }
    return false;
}

// Cells of equal worth are chosen between by the clock and the game, so that
// the house does not answer the same position the same way every time.
std::uint64_t turn_seed(int slot, const GameRecord& record) {
    std::uint64_t seed = static_cast<std::uint64_t>(clock_seconds(clock_read())) * 1000003u +
                         static_cast<std::uint64_t>(slot) * 7919u + record.move_number;
    for (const std::uint8_t c : record.cells) seed = seed * 31u + c;
    // splitmix64's finish, so that near seeds draw far apart
    seed ^= seed >> 30;
    seed *= 0xbf58476d1ce4e5b9ULL;
    seed ^= seed >> 27;
    seed *= 0x94d049bb133111ebULL;
    return seed ^ (seed >> 31);
}

// Plays the game in slot n, read afresh, and saves it as a caller's turn is
// saved; none when the game no longer waits on the house or the save found
// it moved on.
HouseTask play_slot(Call& call, const GameConfig& config, const GameOptions& options, int n) {
    // A message the caller saves between the read and the save makes the
    // save wait for it to be read: the house reads it by reading the slot again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        GameInHand game;
        game.slot = n;
        if (!load_game(game)) return HouseTask::none;
        // League games are played by callers of the league's boards only.
        if (scored_in_league(config.league, game.record.player1)) return HouseTask::none;
        const HouseTask task = house_task(game.record, options, day_number(date_text()));
        if (task == HouseTask::none) return task;
        const std::vector<Award> awards =
            play_house_task(game.record, task, options, date_text(), turn_seed(n, game.record));
        const SlotSave saved = save_game(call, config.league, game);
        if (saved == SlotSave::saved) {
            if (!give_awards(call, config, awards, options.house_name)) {
                console_line(" \x16 The points of game #" + std::to_string(n) + " could not be recorded.");
            }
            return task;
        }
        if (saved != SlotSave::message_arrived) return HouseTask::none;
    }
    return HouseTask::none;
}

}  // namespace

HouseTask house_task(const GameRecord& record, const GameOptions& options, std::int32_t today) {
    if (options.house_name.empty() || record.player1 == kWaiting || is_house(record.player1, options)) {
        return HouseTask::none;
    }
    const bool in_play = game_in_play(record);
    if (record.player2 == kWaiting) {
        // The creator has completed a first turn, which dated the game, and
        // nobody has joined it for the days set.
        const std::int32_t played = day_number(record.last_played);
        const bool creator_moved = in_play && record.turn == 2 && record.move_number >= 2 && played > 0;
        return creator_moved && today - played >= options.house_joins_after_days ? HouseTask::join : HouseTask::none;
    }
    if (!is_house(record.player2, options) || !is_house(player_to_move(record), options)) return HouseTask::none;
    return in_play ? HouseTask::move : HouseTask::hear_result;
}

std::vector<Award> play_house_task(GameRecord& record, HouseTask task, const GameOptions& options,
                                   const std::string& today, std::uint64_t seed) {
    std::vector<Award> awards;
    // The house leaves no messages; the one it was left is read with the game.
    record.message.clear();
    if (task == HouseTask::none) return awards;
    if (task == HouseTask::hear_result) {
        end_game_for_mover(record, awards);
        return awards;
    }
    if (task == HouseTask::join) record.player2 = options.house_name;
    place_house_turn(record, choose_house_turn(record, options.house_level, seed));
    if (end_game_for_mover(record, awards)) return awards;
    record.turn = record.turn == 1 ? 2 : 1;
    ++record.move_number;
    record.last_played = today;
    return awards;
}

std::vector<HouseMove> house_plays(Call& call, const GameConfig& config, const GameOptions& options) {
    std::vector<HouseMove> moves;
    if (options.house_name.empty()) return moves;
    std::vector<std::string> in_door;
    // Without knowing who is in the door, no game is played: its caller may be in it.
    if (!callers_on_other_nodes(call, kNodeRegistryFile, in_door)) return moves;
    const GameListing games = read_listing();
    const std::int32_t today = day_number(date_text());
    for (std::size_t i = 0; i < games.slots.size(); ++i) {
        const GameRecord& record = games.slots[i];
        if (house_task(record, options, today) == HouseTask::none || caller_in_door(record, in_door)) continue;
        const int n = static_cast<int>(i + 1);
        const HouseTask done = play_slot(call, config, options, n);
        if (done != HouseTask::none) moves.push_back({n, done});
    }
    return moves;
}

std::string house_move_text(const HouseMove& move, const std::string& house_name) {
    const std::string game = "game #" + std::to_string(move.slot);
    switch (move.task) {
        case HouseTask::join: return house_name + " joined " + game + " and moved.";
        case HouseTask::move: return house_name + " moved in " + game + ".";
        case HouseTask::hear_result: return house_name + " saw the end of " + game + ", which is now free.";
        case HouseTask::none: break;
    }
    return {};
}

void house_takes_turns(Call& call, const GameConfig& config, const GameOptions& options) {
    for (const HouseMove& move : house_plays(call, config, options)) {
        console_line(" \x16 " + house_move_text(move, options.house_name));
    }
}
