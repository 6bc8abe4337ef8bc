#include "game/game_file.h"

#include <algorithm>
#include <cstring>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/file_display.h"
#include "door/lock.h"
#include "door/node_registry.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "game/league_game.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

namespace {

constexpr int kDaysKept = 30;
constexpr const char* kNewGameNotSaved = "Your new game could not be saved.  Please tell the sysop.";

// The most of the file a listing reads: record 0 and every slot there may be.
constexpr std::size_t kListedBytes = (kMostSlots + 1) * kRecordSize;

GameRecord creation_record() {
    GameRecord record;
    record.player1 = kWaiting;
    record.player2 = kWaiting;
    record.turn = 1;
    record.move_number = 0;
    record.shift_style = 1;
    return record;
}

void report_record_error(const char* what, int n) {
    console_line(std::string(" \x16 ") + what + " GAMEINFO.QRV record #" + std::to_string(n) + ".");
    error_beep();
}

// A slot's record as the game reads it: the names name-cased, within their room.
GameRecord slot_record(const RecordBytes& bytes) {
    GameRecord record = decode_record(bytes);
    record.player1 = player_name_case(record.player1).substr(0, kNameCapacity);
    record.player2 = player_name_case(record.player2).substr(0, kNameCapacity);
    return record;
}

// The write itself; the caller holds the lock.
bool write_record(int n, const GameRecord& record) {
    const RecordBytes bytes = encode_record(record);
    return file_write_at(kGameFile, record_offset(n), bytes.data(), bytes.size());
}

// A change just written to slot n, passed on to the league when the slot
// holds a league game; when it cannot be, the slot's bytes are put back and
// the change counts as failed.
template <typename Result>
Result kept_in_league(const League& league, int n, const GameRecord& before, const GameRecord& after, Result saved,
                      Result failed) {
    if (league_slot_saved(league, n, before, after)) return saved;
    write_record(n, before);
    return failed;
}

// Whether a save of this visit would overwrite what another node did: any
// field but the message differs from the base the visit started from.
bool moved_on(GameRecord fresh, const GameRecord& base) {
    fresh.message = base.message;
    return !(fresh == base);
}

// A save that hands the turn to the opponent (a turn, a resignation or a
// result) rather than changing the game within the same turn.
bool passes_turn(const GameInHand& game) { return game.record.turn != game.base.turn; }

bool stale(const GameRecord& record) {
    const std::int32_t age = day_number(date_text()) - day_number(record.last_played);
    return age > kDaysKept && record.player1 != kWaiting;
}

bool player_in_door(const GameRecord& record, const std::vector<std::string>& in_door) {
    for (const std::string& name : in_door) {
        if (name == record.player1 || (name == record.player2 && record.player2 != kWaiting)) return true;
    }
    return false;
}

// Frees slot n if it is still stale when read again under the lock, so that a
// turn another node played meanwhile is never thrown away; a game whose
// player is in the door on another node (choosing the style of a new game,
// in the middle of a turn) is left to them. False when who is in the door
// could not be told (nothing is freed then).
bool free_if_still_stale(Call& call, const League& league, int n) {
    bool told = true;
    const SlotFree result = free_slot_when(call, league, n, [&call, &league, &told, n](const GameRecord& fresh) {
        if (!stale(fresh) || league_game_homed_elsewhere(league, n)) return false;
        std::vector<std::string> in_door;
        told = callers_on_other_nodes(call, kNodeRegistryFile, in_door);
        return told && !player_in_door(fresh, in_door);
    });
    if (result == SlotFree::freed) console_line(removal_line(n) + " due to inactivity.");
    return told;
}

void report_purge_stopped() {
    console_line("   No game is freed for inactivity while it cannot be told who is in the door.");
}

// The first free slot, or the next one past the end; the caller holds the
// lock, so the slot is still as the listing found it when it is claimed.
int find_free_slot() {
    const GameListing games = read_listing();
    // Slots that cannot be read are none of them free.
    if (games.unreadable) return slot_count() + 1;
    const int slots = static_cast<int>(games.slots.size());
    for (int n = 1; n <= slots; ++n) {
        if (games.slots[static_cast<std::size_t>(n - 1)].player1 == kWaiting) return n;
    }
    return slots + 1;
}

// A new game just written to slot n, announced to the league on a league
// board; when it cannot be, the slot is free again.
bool created_in_league(const League& league, int n, const GameRecord& created) {
    if (league_slot_created(league, n, created)) return true;
    GameRecord freed = created;
    freed.player1 = kWaiting;
    write_record(n, freed);
    return false;
}

// A line for the caller under the menu prompt, taken away after a key.
void report_at_menu(Call& call, const char* text, int prompt_column, int prompt_row) {
    if (call.session.ansi) send_text(call, "\x1b[1;31m");
    send_line(call, text);
    press_any_key(call);
    cursor_to(call, 1, caller_cursor(call).row - 1);  // the message's row, just above
    send_text(call, "\x1b[K");
    cursor_to(call, prompt_column, prompt_row);
}

}  // namespace

void open_game_file(Call& call) {
    const FileKind kind = file_kind(kGameFile);
    if (kind == FileKind::regular) return;
    if (kind == FileKind::other) {
        // A link, a directory or a FIFO is never opened: games cannot be kept.
        console_line(std::string(" \x16 ") + kGameFile + " is not a regular file; no game can be read or saved.");
        error_beep();
        return;
    }
    if (!take_lock(call, kLockFile)) return;
    const GameRecord first_slot = creation_record();
    // Only the node that creates the file lays out its first slot.
    const bool created = file_create_new(kGameFile, "") == CreateResult::created;
    const bool written = !created || !carrier_present(call) || write_record(1, first_slot);
    release_lock(call, kLockFile);
    if (!written || (!created && file_size(kGameFile) < 0)) report_record_error("Error writing to file", 1);
}

int slot_count() {
    const long long size = file_size(kGameFile);
    if (size < 0) return 0;
    const long long records = size / static_cast<long long>(kRecordSize);
    return static_cast<int>(std::clamp(records - 1, 0LL, static_cast<long long>(kMostSlots)));
}

bool read_record_bytes(int n, RecordBytes& bytes) {
    return file_read_at(kGameFile, record_offset(n), bytes.data(), bytes.size());
}

bool read_game(int n, GameRecord& record) {
    if (n < 1 || n > slot_count()) return false;
    RecordBytes bytes{};
    if (!read_record_bytes(n, bytes)) {
        report_record_error("Error reading file", n);
        return false;
    }
    record = slot_record(bytes);
    return true;
}

GameListing listing_of(std::string_view file) {
    const std::size_t records = file.size() / kRecordSize;
    const std::size_t slots = std::min(records == 0 ? 0 : records - 1, static_cast<std::size_t>(kMostSlots));
    GameListing listing;
    listing.slots.reserve(slots);
    for (std::size_t n = 1; n <= slots; ++n) {
        const std::string_view stored = file.substr(n * kRecordSize, kRecordSize);
        RecordBytes bytes{};
        std::memcpy(bytes.data(), stored.data(), kRecordSize);
        listing.slots.push_back(slot_record(bytes));
    }
    return listing;
}

GameListing read_listing() {
    std::string file;
    if (file_read_shared(kGameFile, file, kListedBytes)) return listing_of(file);
    GameListing none;
    // A file that is not there or no regular file has no slots to read.
    none.unreadable = slot_count() > 0;
    if (none.unreadable) report_record_error("Error reading file", 1);
    return none;
}

bool write_game(Call& call, int n, const GameRecord& record) {
    const bool locked = take_lock(call, kLockFile);
    const bool written = locked && write_record(n, record);
    if (locked) release_lock(call, kLockFile);
    if (!written) report_record_error("Error writing to file", n);
    return written;
}

std::string removal_line(int n) { return " \x16 Removing game #" + std::to_string(n); }

// Only player 1's field is written, so that every other byte of the slot
// stays as it was.
SlotFree free_slot_when(Call& call, const League& league, int n, const std::function<bool(const GameRecord&)>& may_free) {
    if (!take_lock(call, kLockFile)) return SlotFree::failed;
    GameRecord fresh;
    SlotFree result = SlotFree::kept;
    if (read_game(n, fresh) && may_free(fresh)) {
        GameRecord freed = fresh;
        freed.player1 = kWaiting;
        const RecordBytes bytes = encode_record(freed);
        result = file_write_at(kGameFile, record_offset(n), bytes.data(), kNameCapacity + 1) ? SlotFree::freed
                                                                                               : SlotFree::failed;
        if (result == SlotFree::freed) {
            result = kept_in_league(league, n, fresh, freed, SlotFree::freed, SlotFree::failed);
        }
    }
    release_lock(call, kLockFile);
    if (result == SlotFree::failed) report_record_error("Error writing to file", n);
    return result;
}

bool load_game(GameInHand& game) {
    game.message_typed = false;
    if (!read_game(game.slot, game.record)) return false;
    game.base = game.record;
    return true;
}

void set_message(GameInHand& game, const std::string& message) {
    game.record.message = message;
    game.message_typed = true;
}

SlotSave save_game(Call& call, const League& league, GameInHand& game) {
    const int n = game.slot;
    if (!take_lock(call, kLockFile)) {
        report_record_error("Error writing to file", n);
        return SlotSave::failed;
    }
    GameRecord fresh;
    SlotSave result = SlotSave::failed;
    GameRecord merged = game.record;
    if (!read_game(n, fresh)) {
        result = SlotSave::failed;
    } else if (moved_on(fresh, game.base)) {
        result = SlotSave::changed_elsewhere;
    } else if (passes_turn(game) && !fresh.message.empty() && fresh.message != game.base.message) {
        result = SlotSave::message_arrived;
    } else {
        const bool keep_theirs = !passes_turn(game) && !game.message_typed && fresh.message != game.base.message;
        if (keep_theirs) merged.message = fresh.message;
        result = write_record(n, merged) ? SlotSave::saved : SlotSave::failed;
        if (result == SlotSave::saved) {
            result = kept_in_league(league, n, fresh, merged, SlotSave::saved, SlotSave::failed);
        }
    }
    release_lock(call, kLockFile);
    if (result == SlotSave::failed) {
        report_record_error("Error writing to file", n);
        return result;
    }
    if (result == SlotSave::message_arrived) {
        game.base.message = fresh.message;
        return result;
    }
    game.record = result == SlotSave::saved ? merged : fresh;
    game.base = game.record;
    game.message_typed = false;
    return result;
}

bool load_game_in_hand(GameInHand& game, GameStore store) { return store == GameStore::console || load_game(game); }

SlotSave save_game_in_hand(Call& call, const League& league, GameInHand& game, GameStore store) {
    return store == GameStore::console ? SlotSave::saved : save_game(call, league, game);
}

SlotSave save_ended_game(Call& call, const League& league, GameInHand& game, GameStore store) {
    if (store == GameStore::shared_file) return save_game(call, league, game);
    game.slot = 0;
    write_game(call, game.slot, game.record);  // a failure has its console line; the game is over either way
    return SlotSave::saved;
}

int count_open_games(const GameListing& games, const std::string& name) {
    int count = 0;
    for (const GameRecord& record : games.slots) {
        if (record.status != static_cast<std::uint8_t>(GameStatus::in_play)) continue;
        if (record.player1 == name || (record.player2 == name && record.player1 != kWaiting)) ++count;
    }
    return count;
}

int count_open_games(const std::string& name) { return count_open_games(read_listing(), name); }

GameRecord new_game_record(const std::string& player1) {
    GameRecord record;
    record.player1 = player1.substr(0, kNameCapacity);
    record.player2 = kWaiting;
    record.last_played = "Never";
    record.turn = 1;
    record.move_number = 1;
    record.shift_style = 1;
    return record;
}

// The lock is held from the search to the claiming write, so two nodes
// starting games at the same moment never take the same slot.
bool start_new_game(Call& call, const League& league, const std::string& name, int prompt_column, int prompt_row,
                    GameInHand& game) {
    if (!take_lock(call, kLockFile)) {
        report_at_menu(call, kNewGameNotSaved, prompt_column, prompt_row);
        return false;
    }
    const int slot = find_free_slot();
    if (slot > kMostSlots) {
        release_lock(call, kLockFile);
        report_at_menu(call, "Sorry, all games are currently full.  Please check back later.", prompt_column,
                       prompt_row);
        return false;
    }
    const GameRecord created = new_game_record(name);
    const bool written = !carrier_present(call) || (write_record(slot, created) && created_in_league(league, slot, created));
    release_lock(call, kLockFile);
    if (!written) {
        report_record_error("Error writing to file", slot);
        report_at_menu(call, kNewGameNotSaved, prompt_column, prompt_row);
        return false;
    }
    game = GameInHand{};
    game.slot = slot;
    game.record = created;
    cursor_to(call, prompt_column, prompt_row);
    return true;
}

// The listing finds the games that look stale; each is read again under the
// lock before it is freed.
void purge_inactive_games(Call& call, const League& league) {
    const GameListing games = read_listing();
    for (std::size_t i = 0; i < games.slots.size(); ++i) {
        if (stale(games.slots[i]) && !free_if_still_stale(call, league, static_cast<int>(i + 1))) {
            report_purge_stopped();
            return;
        }
    }
}
