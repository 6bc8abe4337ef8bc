#include "game/league_play.h"

#include <algorithm>
#include <tuple>

#include "game/game_file.h"
#include "support/text_helpers.h"

namespace {

constexpr std::uint8_t kInPlay = static_cast<std::uint8_t>(GameStatus::in_play);
constexpr std::uint8_t kResigned = static_cast<std::uint8_t>(GameStatus::resigned);
// Proposals a home keeps while earlier ones of their boards are on their way.
constexpr std::size_t kMostHeldProposals = 1000;

GameRecord normalised(const RecordBytes& bytes) {
    GameRecord record = decode_record(bytes);
    record.player1 = player_name_case(record.player1).substr(0, kNameCapacity);
    record.player2 = player_name_case(record.player2).substr(0, kNameCapacity);
    return record;
}

bool is_free(const RecordBytes& bytes) { return normalised(bytes).player1 == kWaiting; }

const std::string& name_of(const GameRecord& r, int player) { return player == 1 ? r.player1 : r.player2; }

int not_to_move(const GameRecord& r) { return r.turn == 1 ? 2 : 1; }

bool from_address(const LeagueMember& from, const FtnAddress& address) { return same_address(from.address, address); }

// The slot the board's copy of a game goes to: a free slot no live league
// game holds (a freed league game gives its slot up), else one past the
// end; 0 when the file is full.
int claim_slot(LeagueBoard& board) {
    for (std::size_t i = 0; i < board.slots.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        if (!is_free(board.slots[i])) continue;
        if (SideGame* old = side_game_in_slot(board.side, n)) old->slot = 0;
        return n;
    }
    if (board.slots.size() >= static_cast<std::size_t>(kMostSlots)) return 0;
    GameRecord filler;
    filler.player1 = kWaiting;
    filler.player2 = kWaiting;
    board.slots.push_back(encode_record(filler));
    return static_cast<int>(board.slots.size());
}

void write_slot(LeagueBoard& board, ApplyResult& result, int slot, const RecordBytes& bytes) {
    board.slots[static_cast<std::size_t>(slot - 1)] = bytes;
    result.writes.push_back({slot, bytes});
}

std::string game_name(const LeagueGameId& id) {
    return "league game " + format_ftn_address(id.home) + " #" + std::to_string(id.serial);
}

// The home's record of a game at a version, taken when it is newer than
// what the board has (or as new, for a refusal, which undoes the board's
// own change built on that version).
void take_state(LeagueBoard& board, ApplyResult& result, const LeagueGameId& id, std::uint32_t version,
                const RecordBytes& record, bool as_new_too) {
    const RecordBytes bytes = canonical_record(record);
    SideGame* game = side_game(board.side, id);
    if (game == nullptr) {
        board.side.games.push_back({0, id, 0, 0});
        game = &board.side.games.back();
    } else if (version < game->version || (version == game->version && !as_new_too)) {
        return;
    }
    game->version = version;
    if (game->slot == 0) {
        if (is_free(bytes)) return;  // a freed game needs no slot here
        const LeagueGameId kept = game->id;
        const int slot = claim_slot(board);
        game = side_game(board.side, kept);
        if (slot == 0) {
            result.lines.push_back(" \x16 No free game for " + game_name(id) + "; it is not shown here.");
            game->version = 0;  // taken again when a later event brings it
            return;
        }
        game->slot = slot;
    }
    write_slot(board, result, game->slot, bytes);
}

Refusal refusal_of(const Proposal& p, const SideGame* game, const LeagueBoard& board) {
    Refusal r;
    r.game = p.game;
    r.origin = p.origin;
    r.seq = p.seq;
    r.who = p.who;
    r.version = game != nullptr ? game->version : 0;
    if (game != nullptr && game->slot != 0) r.record = board.slots[static_cast<std::size_t>(game->slot - 1)];
    return r;
}

// The home takes a member's proposal in its turn.
void take_proposal(LeagueBoard& board, ApplyResult& result, const Proposal& p, const std::string& origin_tag) {
    SideGame* game = side_game(board.side, p.game);
    if (game == nullptr || game->slot == 0) {
        result.outgoing.push_back(refusal_of(p, game, board));
        return;
    }
    const RecordBytes current = board.slots[static_cast<std::size_t>(game->slot - 1)];
    const GameRecord now = normalised(current);
    const GameRecord next = normalised(p.next);
    if (!(now == normalised(p.base))) {
        result.outgoing.push_back(refusal_of(p, game, board));
        return;
    }
    if (!proposal_allowed(now, next, origin_tag)) {
        result.lines.push_back(" \x16 A change of " + game_name(p.game) + " from " + origin_tag +
                               " is not one its board may make; refused.");
        result.outgoing.push_back(refusal_of(p, game, board));
        return;
    }
    const RecordBytes bytes = encode_record(next);
    write_slot(board, result, game->slot, bytes);
    ++game->version;
    Decision d;
    d.game = p.game;
    d.version = game->version;
    d.origin = p.origin;
    d.seq = p.seq;
    d.record = bytes;
    d.awards = awards_of_change(now, next, board.today);
    result.awards_added = add_awards(board.side, d.game, d.version, d.awards) || result.awards_added;
    result.outgoing.push_back(d);
}

// A proposal reaches the home: taken when it is the origin's next, held
// when one before it has not arrived, dropped when it was taken before.
void on_proposal(LeagueBoard& board, ApplyResult& result, const Proposal& p, const std::string& line,
                 const std::string& origin_tag) {
    std::uint32_t& taken = seq_count(board.side.done, p.origin);
    if (p.seq <= taken) return;
    if (p.seq > taken + 1) {
        const bool known = std::find(board.side.held.begin(), board.side.held.end(), line) != board.side.held.end();
        if (known) return;
        if (board.side.held.size() >= kMostHeldProposals) {
            result.lines.push_back(" \x16 Too many changes from " + origin_tag + " wait for earlier ones; " +
                                   game_name(p.game) + " #" + std::to_string(p.seq) + " dropped.");
            return;
        }
        board.side.held.push_back(line);
        return;
    }
    taken = p.seq;
    take_proposal(board, result, p, origin_tag);
    // Proposals held for this one follow it in their order.
    for (bool found = true; found;) {
        found = false;
        for (std::size_t i = 0; i < board.side.held.size(); ++i) {
            const EventRead held = decode_event(board.side.held[i]);
            const Proposal* next = held.event ? std::get_if<Proposal>(&*held.event) : nullptr;
            std::uint32_t& count = seq_count(board.side.done, p.origin);
            if (next == nullptr || !same_address(next->origin, p.origin) || next->seq > count + 1) continue;
            const Proposal copy = *next;
            board.side.held.erase(board.side.held.begin() + static_cast<std::ptrdiff_t>(i));
            if (copy.seq == count + 1) {
                count = copy.seq;
                take_proposal(board, result, copy, origin_tag);
            }
            found = true;
            break;
        }
    }
}

void on_refusal(LeagueBoard& board, ApplyResult& result, const Refusal& r) {
    if (same_address(r.origin, board.self.address)) {
        SideGame* game = side_game(board.side, r.game);
        if (game != nullptr && r.seq > game->answered) {
            game->answered = r.seq;
            if (!r.who.empty()) board.side.lost.push_back({game->slot, r.who});
        }
    }
    if (r.record) take_state(board, result, r.game, r.version, *r.record, true);
}

}  // namespace

std::string league_player_name(const std::string& name, const std::string& tag) {
    const std::size_t room = kNameCapacity > tag.size() + 1 ? kNameCapacity - tag.size() - 1 : 0;
    return name.substr(0, room) + "@" + tag;
}

std::vector<LeagueAward> awards_of_change(const GameRecord& before, const GameRecord& after, const std::string& date) {
    // A tie frees its slot as it is scored: player 1's name is then the one before.
    const std::string player1 = after.player1 != kWaiting ? after.player1 : before.player1;
    const std::string& player2 = after.player2;
    if (before.status == kInPlay && after.status == kResigned) {
        return {{name_of(after, not_to_move(after)) == kWaiting ? player1 : name_of(after, not_to_move(after)), 1,
                 date}};
    }
    if (before.result_views != 0 || after.result_views != 1) return {};
    switch (static_cast<GameStatus>(after.status)) {
        case GameStatus::player1_won: return {{player1, 2, date}};
        case GameStatus::player2_won: return {{player2, 2, date}};
        case GameStatus::tie:
        case GameStatus::all_scratched: return {{player1, 1, date}, {player2, 1, date}};
        default: return {};
    }
}

std::string changed_by(const GameRecord& before, const GameRecord& after) {
    if (after.player1 == kWaiting && before.player1 != kWaiting && before.status == after.status &&
        before.result_views == after.result_views && before.turn == after.turn) {
        return {};  // freed, not played
    }
    if (before.player2 == kWaiting && after.player2 != kWaiting) return after.player2;
    if (before.turn != after.turn) return player_to_move(before);
    if (before.status == kInPlay && after.status == kResigned) return name_of(after, not_to_move(after));
    if (before.shift_style != after.shift_style) return player_to_move(after);
    return name_of(after, not_to_move(after));
}

bool proposal_allowed(const GameRecord& base, const GameRecord& next, const std::string& origin_tag) {
    const bool player1_kept = next.player1 == base.player1 || next.player1 == kWaiting;
    const bool player2_kept = next.player2 == base.player2;
    const std::string suffix = "@" + origin_tag;
    const bool joins = base.player2 == kWaiting && next.player2.size() > suffix.size() &&
                       next.player2.compare(next.player2.size() - suffix.size(), suffix.size(), suffix) == 0;
    return player1_kept && (player2_kept || joins);
}

RecordBytes canonical_record(const RecordBytes& bytes) { return encode_record(normalised(bytes)); }

ScoreTable league_score_table(std::vector<LedgerAward> awards) {
    const auto key = [](const LedgerAward& a) {
        const FtnAddress& h = a.game.home;
        return std::make_tuple(day_number(a.award.date), h.zone, h.net, h.node, h.point, a.game.serial, a.version,
                               a.index);
    };
    std::stable_sort(awards.begin(), awards.end(),
                     [&](const LedgerAward& a, const LedgerAward& b) { return key(a) < key(b); });
    ScoreTable table;
    for (const LedgerAward& a : awards) {
        apply_points(table, player_name_case(a.award.name), a.award.points, a.award.date);
        sort_scores(table);
    }
    return table;
}

ApplyResult apply_events(LeagueBoard& board, const LeagueMember& from, const std::vector<LeagueEvent>& events) {
    ApplyResult result;
    for (const LeagueEvent& event : events) {
        const LeagueGameId& id = event_game(event);
        if (const auto* p = std::get_if<Proposal>(&event)) {
            if (!same_address(id.home, board.self.address)) continue;  // the game's home decides
            if (!from_address(from, p->origin)) {
                result.lines.push_back(" \x16 " + from.tag + " sent a change in another board's name; ignored.");
                continue;
            }
            on_proposal(board, result, *p, encode_event(event), from.tag);
            continue;
        }
        if (!from_address(from, id.home)) {
            result.lines.push_back(" \x16 " + from.tag + " sent a decision on " + game_name(id) +
                                   ", which is not its game; ignored.");
            continue;
        }
        if (const auto* d = std::get_if<Decision>(&event)) {
            take_state(board, result, id, d->version, d->record, false);
            result.awards_added = add_awards(board.side, id, d->version, d->awards) || result.awards_added;
        } else if (const auto* r = std::get_if<Refusal>(&event)) {
            on_refusal(board, result, *r);
        }
    }
    return result;
}

std::vector<LeagueEvent> events_of_save(LeagueBoard& board, int slot, const GameRecord& before,
                                        const GameRecord& after) {
    SideGame* game = side_game_in_slot(board.side, slot);
    if (game == nullptr) return {};
    const RecordBytes bytes = encode_record(after);
    if (slot >= 1 && static_cast<std::size_t>(slot) <= board.slots.size()) {
        board.slots[static_cast<std::size_t>(slot - 1)] = bytes;
    }
    if (same_address(game->id.home, board.self.address)) {
        ++game->version;
        Decision d;
        d.game = game->id;
        d.version = game->version;
        d.record = bytes;
        d.awards = awards_of_change(before, after, board.today);
        add_awards(board.side, d.game, d.version, d.awards);
        return {d};
    }
    Proposal p;
    p.game = game->id;
    p.origin = board.self.address;
    p.seq = ++seq_count(board.side.sent, game->id.home);
    p.who = changed_by(before, after);
    p.base = encode_record(before);
    p.next = bytes;
    return {p};
}

std::vector<LeagueEvent> events_of_creation(LeagueBoard& board, int slot, const GameRecord& created) {
    if (SideGame* old = side_game_in_slot(board.side, slot)) old->slot = 0;
    const LeagueGameId id{board.self.address, board.side.next_serial++};
    board.side.games.push_back({slot, id, 1, 0});
    const RecordBytes bytes = encode_record(created);
    if (slot >= 1 && static_cast<std::size_t>(slot) <= board.slots.size()) {
        board.slots[static_cast<std::size_t>(slot - 1)] = bytes;
    }
    Decision d;
    d.game = id;
    d.version = 1;
    d.record = bytes;
    return {d};
}
