#include "game/league_play.h"

#include <algorithm>
#include <optional>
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

int not_to_move(const GameRecord& r) { return r.turn == 1 ? 2 : 1; }

bool from_address(const LeagueMember& from, const FtnAddress& address) { return same_address(from.address, address); }

// Whether the name is a caller of the board with this tag: Name@TAG.
bool plays_from(const std::string& name, const std::string& tag) {
    const std::string suffix = "@" + tag;
    return name.size() > suffix.size() && name.ends_with(suffix);
}

// Whether a proposal only renames callers of its board: every other byte of
// the game as it was, and each name that changed one of that board's
// callers before and after.
bool renames_only(const GameRecord& base, const GameRecord& next, const std::string& origin_tag) {
    GameRecord same_names = next;
    same_names.player1 = base.player1;
    same_names.player2 = base.player2;
    if (!(same_names == base)) return false;
    bool renamed = false;
    for (const int seat : {1, 2}) {
        const std::string& was = player_name(base, seat);
        const std::string& is = player_name(next, seat);
        if (was == is) continue;
        if (!plays_from(was, origin_tag) || !plays_from(is, origin_tag)) return false;
        renamed = true;
    }
    return renamed;
}

// Whether the origin told of a renaming for every name the proposal changes.
bool renamings_known(const LeagueSide& side, const FtnAddress& origin, const GameRecord& base, const GameRecord& next) {
    for (const int seat : {1, 2}) {
        const std::string& was = player_name(base, seat);
        const std::string& is = player_name(next, seat);
        if (was == is) continue;
        const bool known = std::any_of(side.renames.begin(), side.renames.end(), [&](const Renaming& r) {
            return same_address(r.origin, origin) && r.old_name == was && r.new_name == is;
        });
        if (!known) return false;
    }
    return true;
}

// The game as it stands with a renaming proposal's names put in: none when
// a seat renamed holds someone else by now, so that the rename finds nobody.
std::optional<GameRecord> renamed_now(const GameRecord& now, const GameRecord& base, const GameRecord& next) {
    GameRecord renamed = now;
    for (std::string GameRecord::*seat : {&GameRecord::player1, &GameRecord::player2}) {
        if (base.*seat == next.*seat) continue;
        if (now.*seat != base.*seat) return std::nullopt;
        renamed.*seat = next.*seat;
    }
    if (renamed.player1 == renamed.player2) return std::nullopt;
    return renamed;
}

// The renamings in the order they are followed: each board's in the order
// it made them (renamings of two boards rename different callers).
std::vector<Renaming> in_renaming_order(std::vector<Renaming> renames) {
    const auto key = [](const Renaming& r) {
        return std::make_tuple(r.origin.zone, r.origin.net, r.origin.node, r.origin.point, r.seq);
    };
    std::stable_sort(renames.begin(), renames.end(),
                     [&](const Renaming& a, const Renaming& b) { return key(a) < key(b); });
    return renames;
}

std::string renamed_player(std::string name, const std::vector<Renaming>& ordered) {
    for (const Renaming& r : ordered) {
        if (name == r.old_name) name = r.new_name;
    }
    return name;
}

// A proposal built on the game as it was before renamings reached the
// board that made it: the names the renamings gave since are put into its
// base and its next, so that a rename costs no player a turn. False when
// the game differs in anything else.
bool carry_renamings(const LeagueSide& side, const GameRecord& now, GameRecord& base, GameRecord& next) {
    GameRecord same_names = now;
    same_names.player1 = base.player1;
    same_names.player2 = base.player2;
    if (!(same_names == base)) return false;
    const std::vector<Renaming> ordered = in_renaming_order(side.renames);
    for (std::string GameRecord::*seat : {&GameRecord::player1, &GameRecord::player2}) {
        if (base.*seat == now.*seat) continue;
        if (renamed_player(base.*seat, ordered) != now.*seat) return false;
        if (next.*seat == base.*seat) next.*seat = now.*seat;
        base.*seat = now.*seat;
    }
    return true;
}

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

// The home accepts a proposal: the game becomes next, announced at its next version.
void accept(LeagueBoard& board, ApplyResult& result, const Proposal& p, SideGame& game, const GameRecord& now,
            const GameRecord& next) {
    const RecordBytes bytes = encode_record(next);
    write_slot(board, result, game.slot, bytes);
    ++game.version;
    Decision d;
    d.game = p.game;
    d.version = game.version;
    d.origin = p.origin;
    d.seq = p.seq;
    d.record = bytes;
    d.awards = awards_of_change(now, next, board.today);
    result.awards_added = add_awards(board.side, d.game, d.version, d.awards) || result.awards_added;
    result.outgoing.push_back(d);
}

// The home takes a member's proposal in its turn. A rename of the member's
// callers, which the member's renaming announced, is put into the game as
// it stands, so that it races nobody.
void take_proposal(LeagueBoard& board, ApplyResult& result, const Proposal& p, const std::string& origin_tag) {
    SideGame* game = side_game(board.side, p.game);
    if (game == nullptr || game->slot == 0) {
        result.outgoing.push_back(refusal_of(p, game, board));
        return;
    }
    const RecordBytes current = board.slots[static_cast<std::size_t>(game->slot - 1)];
    const GameRecord now = normalised(current);
    GameRecord base = normalised(p.base);
    GameRecord next = normalised(p.next);
    if (renames_only(base, next, origin_tag) && renamings_known(board.side, p.origin, base, next)) {
        const std::optional<GameRecord> renamed = renamed_now(now, base, next);
        if (renamed) {
            accept(board, result, p, *game, now, *renamed);
        } else {
            result.outgoing.push_back(refusal_of(p, game, board));
        }
        return;
    }
    if (!(now == base) && !carry_renamings(board.side, now, base, next)) {
        result.outgoing.push_back(refusal_of(p, game, board));
        return;
    }
    if (!proposal_allowed(now, next, origin_tag)) {
        result.lines.push_back(" \x16 A change of " + game_name(p.game) + " from " + origin_tag +
                               " is not one its board may make; refused.");
        result.outgoing.push_back(refusal_of(p, game, board));
        return;
    }
    accept(board, result, p, *game, now, next);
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
        return {{player_name(after, not_to_move(after)) == kWaiting ? player1 : player_name(after, not_to_move(after)),
                 1, date}};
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
    if (before.status == kInPlay && after.status == kResigned) return player_name(after, not_to_move(after));
    if (before.shift_style != after.shift_style) return player_to_move(after);
    return player_name(after, not_to_move(after));
}

bool proposal_allowed(const GameRecord& base, const GameRecord& next, const std::string& origin_tag) {
    const bool player1_kept = next.player1 == base.player1 || next.player1 == kWaiting;
    const bool player2_kept = next.player2 == base.player2;
    const bool joins = base.player2 == kWaiting && plays_from(next.player2, origin_tag);
    return player1_kept && (player2_kept || joins);
}

RecordBytes canonical_record(const RecordBytes& bytes) { return encode_record(normalised(bytes)); }

ScoreTable league_score_table(std::vector<LedgerAward> awards, const std::vector<Renaming>& renames) {
    const std::vector<Renaming> ordered = in_renaming_order(renames);
    const auto key = [](const LedgerAward& a) {
        const FtnAddress& h = a.game.home;
        return std::make_tuple(day_number(a.award.date), h.zone, h.net, h.node, h.point, a.game.serial, a.version,
                               a.index);
    };
    std::stable_sort(awards.begin(), awards.end(),
                     [&](const LedgerAward& a, const LedgerAward& b) { return key(a) < key(b); });
    ScoreTable table;
    for (const LedgerAward& a : awards) {
        apply_points(table, player_name_case(renamed_player(a.award.name, ordered)), a.award.points, a.award.date);
        sort_scores(table);
    }
    return table;
}

ApplyResult apply_events(LeagueBoard& board, const LeagueMember& from, const std::vector<LeagueEvent>& events) {
    ApplyResult result;
    for (const LeagueEvent& event : events) {
        if (const auto* n = std::get_if<Renaming>(&event)) {
            // Only a board renames its own callers.
            if (!from_address(from, n->origin) || !plays_from(n->old_name, from.tag) ||
                !plays_from(n->new_name, from.tag)) {
                result.lines.push_back(" \x16 " + from.tag + " sent a renaming of another board's caller; ignored.");
                continue;
            }
            result.awards_added = add_renaming(board.side, *n) || result.awards_added;
            continue;
        }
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

namespace {

// Whether the name is a league player's, or was one before a renaming.
bool league_name_known(const LeagueBoard& board, const std::string& name) {
    for (const RecordBytes& bytes : board.slots) {
        const GameRecord record = normalised(bytes);
        if (record.player1 != kWaiting && (record.player1 == name || record.player2 == name)) return true;
    }
    for (const LedgerAward& a : board.side.awards) {
        if (player_name_case(a.award.name) == name) return true;
    }
    return std::any_of(board.side.renames.begin(), board.side.renames.end(),
                       [&](const Renaming& r) { return r.old_name == name || r.new_name == name; });
}

}  // namespace

LeagueRename events_of_rename(LeagueBoard& board, const std::string& old_name, const std::string& new_name) {
    LeagueRename rename;
    for (const ScoreEntry& entry : league_score_table(board.side.awards, board.side.renames)) {
        rename.scored = rename.scored || entry.name == old_name;
    }
    std::vector<SideGame*> games;
    for (SideGame& game : board.side.games) {
        if (game.slot < 1 || static_cast<std::size_t>(game.slot) > board.slots.size()) continue;
        GameRecord record = normalised(board.slots[static_cast<std::size_t>(game.slot - 1)]);
        if (record.player1 != kWaiting && rename_in_record(record, old_name, new_name)) games.push_back(&game);
    }
    if (games.empty() && !rename.scored) return rename;
    if (league_name_known(board, new_name)) {
        rename.refused = new_name + " is a name in the league already; nothing changed.";
        return rename;
    }
    // The renaming goes first: a home takes a rename of its game only from a
    // board that announced it.
    Renaming renaming{board.self.address, 1, old_name, new_name};
    for (const Renaming& r : board.side.renames) {
        if (same_address(r.origin, board.self.address)) renaming.seq = std::max(renaming.seq, r.seq + 1);
    }
    add_renaming(board.side, renaming);
    rename.events.push_back(renaming);
    std::sort(games.begin(), games.end(), [](const SideGame* a, const SideGame* b) { return a->slot < b->slot; });
    for (SideGame* game : games) {
        RecordBytes& slot = board.slots[static_cast<std::size_t>(game->slot - 1)];
        const GameRecord before = normalised(slot);
        GameRecord after = before;
        rename_in_record(after, old_name, new_name);
        slot = encode_record(after);
        rename.writes.push_back({game->slot, slot});
        if (same_address(game->id.home, board.self.address)) {
            Decision d;
            d.game = game->id;
            d.version = ++game->version;
            d.record = slot;
            rename.events.push_back(d);
        } else {
            Proposal p;
            p.game = game->id;
            p.origin = board.self.address;
            p.seq = ++seq_count(board.side.sent, game->id.home);
            p.base = encode_record(before);
            p.next = slot;
            rename.events.push_back(p);
        }
    }
    for (const ScoreEntry& entry : league_score_table(board.side.awards, board.side.renames)) {
        if (entry.name == new_name) rename.points = entry.score;
    }
    return rename;
}
