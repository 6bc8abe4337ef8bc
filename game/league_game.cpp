/*
 * Turns changes to league games into events for the other boards, and applies the events that
 * arrive from them to this board's side file and game file. Both ways work on a LeagueBoard in
 * memory: the side file is loaded and copied, event functions change it, and the result is then
 * written out. The side file is saved first, the mail posted next and the slots written last, with
 * the copy put back when a needed step fails. Local changes and renames rely on a lock their
 * caller holds, while tossing, applying and the lost notices take kLockFile themselves.
 */
#include "game/league_game.h"

#include <algorithm>
#include <cstring>

#include "door/call.h"
#include "door/lock.h"
#include "game/game_file.h"
#include "game/league_apply.h"
#include "game/league_mail.h"
#include "game/league_play.h"
#include "game/scores.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

namespace {

// Leaves side and slots unfilled. A caller loads the side file itself, and the slots as well when
// it must look at more than the one slot it was given.
LeagueBoard board_of(const LeagueConfig& config) {
    LeagueBoard board;
    board.self = config.self;
    board.members = config.members;
    board.today = date_text();
    return board;
}

// Every slot's bytes as the game file holds them.
bool read_slots(std::vector<RecordBytes>& slots) {
    slots.clear();
    std::string file;
    if (!file_read_shared(kGameFile, file, (kMostSlots + 1) * kRecordSize)) {
        // A missing game file counts as a successful read of no slots, since a board may join in
        // before its first game. Any other failure to read is false, which stops the caller from
        // working on an empty list by mistake.
        return file_kind(kGameFile) == FileKind::missing;
    }
    // The first record-sized block is passed over, so slot n ends up at slots[n - 1]. A partial
    // record at the end is dropped: a file three and a half records long gives two slots.
    for (std::size_t at = kRecordSize; at + kRecordSize <= file.size(); at += kRecordSize) {
        RecordBytes bytes{};
        std::memcpy(bytes.data(), file.data() + at, kRecordSize);
        slots.push_back(bytes);
    }
    return true;
}

bool write_slot_bytes(int slot, const RecordBytes& bytes) {
    return file_write_at(kGameFile, record_offset(slot), bytes.data(), bytes.size());
}

// A board none of whose callers has played yet has no game file: the first
// league game that arrives makes it, as the first call would.
bool game_file_there() {
    if (file_kind(kGameFile) != FileKind::missing) return true;
    // Another node may make the file between the check and this call. Only failed counts as an
    // error, so finding that it exists by now is as good as having made it.
    return file_create_new(kGameFile, "") != CreateResult::failed;
}

// Writes each slot once, as the last event left it; when a write fails, the
// slots written so far get their bytes back (a slot past the old end a free
// game), so that the game file is as the side file before the toss says.
bool write_slots(const std::vector<SlotWrite>& writes, const std::vector<RecordBytes>& before,
                 std::vector<std::string>& lines) {
    // Keyed by slot, so a later write replaces an earlier one: writes to slots 3, 5 and 3 become
    // two, with slot 3 getting the bytes of its second.
    std::map<int, RecordBytes> last;
    for (const SlotWrite& write : writes) last[write.slot] = write.bytes;
    // Comes before the check for the game file, so that events which touch no slot do not create
    // one.
    if (last.empty()) return true;
    if (!game_file_there()) {
        lines.push_back(std::string(" \x16 Error writing to file ") + kGameFile + ".");
        return false;
    }
    std::vector<int> written;
    for (const auto& [slot, bytes] : last) {
        if (write_slot_bytes(slot, bytes)) {
            written.push_back(slot);
            continue;
        }
        lines.push_back(" \x16 Error writing to file GAMEINFO.QRV record #" + std::to_string(slot) + ".");
        GameRecord free_game;
        free_game.player1 = kWaiting;
        free_game.player2 = kWaiting;
        for (const int done : written) {
            // Slot n was read into before[n - 1]. With ten slots before the toss, slot 10 gets
            // before[9] back, while slot 11 has no old bytes and becomes a free game.
            const std::size_t at = static_cast<std::size_t>(done - 1);
            write_slot_bytes(done, at < before.size() ? before[at] : encode_record(free_game));
        }
        return false;
    }
    return true;
}

// Keeps the side file, posts the events and, when the post fails, puts the
// side file back as it was.
bool keep_and_post(const LeagueConfig& config, const LeagueSide& before, const LeagueSide& after,
                   const std::vector<LeagueEvent>& events, std::vector<std::string>& lines) {
    // Saved ahead of the mail, so that no member hears of an event this board has failed to
    // record.
    if (!save_league_side(after)) {
        lines.push_back(std::string(" \x16 Error writing ") + kLeagueSideFile + ".");
        return false;
    }
    std::string why;
    bool posted = true;
    // Sends the events in their order, at most kMostEventsPerPayload to a payload, and stops at
    // the first post that fails. Two and a half times that number makes three payloads; an empty
    // list makes none.
    for (std::size_t first = 0; posted && first < events.size(); first += kMostEventsPerPayload) {
        const auto from = events.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = events.begin() + static_cast<std::ptrdiff_t>(std::min(events.size(), first + kMostEventsPerPayload));
        posted = post_to_members(config, encode_payload({from, to}), why);
    }
    if (posted) return true;
    lines.push_back(" \x16 League mail not posted: " + why);
    if (!save_league_side(before)) lines.push_back(std::string(" \x16 Error writing ") + kLeagueSideFile + ".");
    return false;
}

void say(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) console_line(line);
}

// Awards travel only in a Decision, so this tells whether the score files need to be rewritten
// after the events are kept.
bool scores_changed(const std::vector<LeagueEvent>& events) {
    for (const LeagueEvent& event : events) {
        if (const auto* d = std::get_if<Decision>(&event); d != nullptr && !d->awards.empty()) return true;
    }
    return false;
}

// A change of this board's, with its event for the members.
bool post_own_change(const LeagueConfig& config, int slot, const GameRecord& after,
                     const std::function<std::vector<LeagueEvent>(LeagueBoard&)>& make_events) {
    LeagueBoard board = board_of(config);
    std::vector<std::string> lines;
    if (!load_league_side(board.side)) {
        say({std::string(" \x16 Error reading ") + kLeagueSideFile + "."});
        return false;
    }
    // Copied before make_events runs, because that works on board.side through a reference and
    // keep_and_post needs the old state to go back to.
    const LeagueSide before = board.side;
    const std::vector<LeagueEvent> events = make_events(board);
    // No events means that the league has nothing to learn from this change. It counts as success,
    // but neither the side file nor the slot is written here.
    if (events.empty()) return true;
    bool kept = keep_and_post(config, before, board.side, events, lines);
    // By now the members have been told, so a failed slot write adds a console line and leaves the
    // result true. False would make the caller put the slot back although the event is out.
    if (kept && !write_slot_bytes(slot, encode_record(after))) {
        lines.push_back(" \x16 Error writing to file GAMEINFO.QRV record #" + std::to_string(slot) + ".");
    }
    if (kept && scores_changed(events)) write_league_scores(config, board.side, lines);
    say(lines);
    return kept;
}

}  // namespace

League current_league() {
    LeagueConfigResult read = read_league_config(".");
    if (!read.present || !read.ok) return std::nullopt;
    return read.config;
}

bool league_slot_saved(const League& league, int slot, const GameRecord& before, const GameRecord& after) {
    // A league game's creator is always Name@TAG: a slot without one is the
    // board's own, and the side file need not be read (a repair frees many).
    if (!league || (!has_league_tag(before.player1) && !has_league_tag(after.player1))) return true;
    return post_own_change(*league, slot, after,
                           [&](LeagueBoard& board) { return events_of_save(board, slot, before, after); });
}

bool league_slot_created(const League& league, int slot, const GameRecord& created) {
    if (!league) return true;
    return post_own_change(*league, slot, created,
                           [&](LeagueBoard& board) { return events_of_creation(board, slot, created); });
}

bool league_game_homed_elsewhere(const League& league, int slot) {
    if (!league) return false;
    LeagueSide side;
    if (!load_league_side(side)) return true;  // unknown: leave it to its home
    const SideGame* game = side_game_in_slot(side, slot);
    // A slot the side file knows no game for counts as this board's own, as does a league game
    // whose home address is this board's.
    return game != nullptr && !same_address(game->id.home, league->self.address);
}

bool scored_in_league(const League& league, const std::string& player) {
    return league.has_value() && has_league_tag(player);
}

void write_league_scores(const LeagueConfig& config, const LeagueSide& side, std::vector<std::string>& lines) {
    // The three files are made from this one table, so the scores and both bulletins agree with
    // each other. The renames go in with the awards, which lets points won under an old name be
    // counted with the new one.
    const ScoreTable table = league_score_table(side.awards, side.renames);
    const std::pair<const std::string*, std::string> files[] = {
        {&config.score_file, score_file_text(table)},
        {&config.bulletin_plain, plain_bulletin_text(table)},
        {&config.bulletin_ansi, ansi_bulletin_text(table)},
    };
    for (const auto& [name, text] : files) {
        // An empty name means the file is not set up, and it is skipped. A file that cannot be
        // written gets its line, and the others are still tried.
        if (name->empty()) continue;
        int error_code = 0;
        if (!file_replace(*name, text, error_code, FileRole::sysop)) {
            lines.push_back(" \x16 " + write_failure_text({*name, error_code}));
        }
    }
}

LeagueRename league_rename(const LeagueConfig& config, const std::string& old_name, const std::string& new_name,
                           std::vector<std::string>& lines) {
    LeagueBoard board = board_of(config);
    // Unlike a change to one slot, a rename has to look through the whole game file, so the slots
    // are loaded too. If either file cannot be read, the rename is refused before anything has
    // changed.
    if (!load_league_side(board.side) || !read_slots(board.slots)) {
        LeagueRename none;
        none.refused = std::string("Error reading ") + kLeagueSideFile + " or " + kGameFile + "; nothing changed.";
        return none;
    }
    const LeagueSide before = board.side;
    LeagueRename rename = events_of_rename(board, old_name, new_name);
    // Returns before the first write. A refusal carries its text in rename.refused; a rename
    // without events has nothing to tell the members.
    if (!rename.refused.empty() || rename.events.empty()) return rename;
    if (!keep_and_post(config, before, board.side, rename.events, lines)) {
        rename.refused = "The league could not be told; nothing changed.";
        return rename;
    }
    // The members know the new name by now, so a slot that fails to be written is reported and the
    // rest are still done. The rename is not taken back.
    for (const SlotWrite& write : rename.writes) {
        if (!write_slot_bytes(write.slot, write.bytes)) {
            lines.push_back(" \x16 Error writing to file GAMEINFO.QRV record #" + std::to_string(write.slot) + ".");
        }
    }
    write_league_scores(config, board.side, lines);
    return rename;
}

std::vector<std::string> take_lost_notices(Call& call, const League& league, const std::string& player) {
    std::vector<std::string> told;
    // Without the lock the caller is told nothing this time, and the notices stay in the side file
    // for a later call.
    if (!league || !take_lock(call, kLockFile)) return told;
    LeagueSide side;
    if (load_league_side(side)) {
        std::vector<LostNotice> kept;
        for (const LostNotice& notice : side.lost) {
            if (notice.who != player) {
                kept.push_back(notice);
                continue;
            }
            told.push_back("Your last change to game #" + std::to_string(notice.slot) +
                           " lost a race at its home board and did not count.");
        }
        side.lost = kept;
        // The lines are handed over only once the shortened list is saved, which keeps a notice
        // from being shown twice. With nothing to tell, the side file is not rewritten.
        if (!told.empty() && !save_league_side(side)) told.clear();  // told on a later call
    }
    release_lock(call, kLockFile);
    return told;
}

std::map<int, std::string> league_home_tags(const LeagueConfig& config) {
    std::map<int, std::string> tags;
    LeagueSide side;
    if (!load_league_side(side)) return tags;
    for (const SideGame& game : side.games) {
        // Slots count from 1, so a side game with slot 0 has no slot to give a tag for.
        if (game.slot == 0) continue;
        // The plain address is the fallback, for a home that is neither this board nor a member in
        // the config. A matching tag replaces it below.
        std::string tag = format_ftn_address(game.id.home);
        if (same_address(game.id.home, config.self.address)) tag = config.self.tag;
        for (const LeagueMember& member : config.members) {
            if (same_address(game.id.home, member.address)) tag = member.tag;
        }
        tags[game.slot] = tag;
    }
    return tags;
}

bool apply_league_packets(Call& call, const LeagueConfig& config, const std::vector<ArrivedPacket>& packets, std::string& why) {
    if (!take_lock(call, kLockFile)) {
        why = std::string("cannot take ") + kLockFile;
        return false;
    }
    LeagueBoard board = board_of(config);
    bool done = false;
    std::vector<std::string> lines;
    if (!load_league_side(board.side) || !read_slots(board.slots)) {
        why = std::string("cannot read ") + kLeagueSideFile + " or " + kGameFile;
    } else {
        // Both copies are taken before the first packet is applied, as the packets change board in
        // place.
        const LeagueSide before = board.side;
        const std::vector<RecordBytes> slots_before = board.slots;
        ApplyResult all;
        for (const ArrivedPacket& packet : packets) {
            const PayloadRead read = decode_payload(packet.payload);
            if (!read.error.empty()) {
                // An undecodable payload is reported and passed over without failing the batch.
                // The tosser then deletes it along with the applied ones, instead of meeting it
                // again at each toss.
                lines.push_back(" \x16 League packet from " + packet.from.tag + " not applied: " + read.error + ".");
                continue;
            }
            // The packets share one board, so each sees what those before it changed. Their
            // writes, answers and lines are gathered in the same order, and nothing reaches the
            // disk until the loop is through.
            ApplyResult result = apply_events(board, packet.from, read.events);
            all.writes.insert(all.writes.end(), result.writes.begin(), result.writes.end());
            all.outgoing.insert(all.outgoing.end(), result.outgoing.begin(), result.outgoing.end());
            lines.insert(lines.end(), result.lines.begin(), result.lines.end());
            all.awards_added = all.awards_added || result.awards_added;
        }
        done = all.outgoing.empty() ? save_league_side(board.side)
                                    : keep_and_post(config, before, board.side, all.outgoing, lines);
        // A side file ahead of the game file would make the packets, tossed
        // again, look applied already: it goes back with the slots.
        if (done && !write_slots(all.writes, slots_before, lines)) {
            done = false;
            if (!save_league_side(before)) lines.push_back(std::string(" \x16 Error writing ") + kLeagueSideFile + ".");
        }
        // The score files are derived from the awards in the side file, so they wait until the
        // side file and the slots have both been kept.
        if (done && all.awards_added) write_league_scores(config, board.side, lines);
        if (!done) why = "its changes could not be kept or answered";
    }
    release_lock(call, kLockFile);
    say(lines);
    return done;
}

bool apply_league_payload(Call& call, const LeagueConfig& config, const ArrivedPacket& packet, std::string& why) {
    return apply_league_packets(call, config, {packet}, why);
}

// Holds the lock from gathering to deleting. apply_league_packets takes and releases the same lock
// inside that span, so this depends on take_lock accepting one the call already holds.
TossCount toss_league_mail(Call& call, const LeagueConfig& config, std::vector<std::string>& lines) {
    TossCount count;
    // One tosser at a time: two would gather the same packets.
    if (!take_lock(call, kLockFile)) {
        lines.push_back(std::string(" \x16 League mail kept in the inbound: cannot take ") + kLockFile + ".");
        return count;
    }
    std::string why;
    // Packets a busy flow file held back go out before anything new is answered.
    if (!attach_waiting_packets(config, why)) lines.push_back(" \x16 " + why);
    TossBatch batch = gather_inbound(config);
    lines.insert(lines.end(), batch.refused_lines.begin(), batch.refused_lines.end());
    count.refused = static_cast<int>(batch.refused_lines.size());
    if (batch.accepted.empty()) {
        // nothing to apply
    } else if (!apply_league_packets(call, config, batch.accepted, why)) {
        lines.push_back(" \x16 League mail kept in the inbound: " + why + ".");
        // The batch is kept or applied as a whole: when applying fails, none of its packets is
        // deleted and the next toss gathers them again.
        count.kept = static_cast<int>(batch.accepted.size());
    } else {
        for (const ArrivedPacket& packet : batch.accepted) {
            // Deleted only after the changes are on disk. A packet that stays behind is gathered
            // again later, and the side file then shows its events as applied.
            if (remove_tossed(packet)) {
                ++count.tossed;
            } else {
                count.all_removed = false;
                lines.push_back(" \x16 Cannot delete " + printable_text(packet.path) + ".");
            }
        }
    }
    release_lock(call, kLockFile);
    return count;
}
