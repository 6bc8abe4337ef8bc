// The shared game file GAMEINFO.QRV: one 176-byte record per slot, record 0
// kept aside, slots numbered from 1. Every read and write reopens the file so
// that each node sees the others' completed writes; writes hold LOCK.QRV.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_record.h"
#include "game/league_config.h"

struct Call;

constexpr int kMostSlots = 999;

// Where record n (slot n, or record 0) starts in the file.
constexpr long long record_offset(int n) { return static_cast<long long>(n) * static_cast<long long>(kRecordSize); }

// The game a visit works on: its slot (0 for the game at the console, which
// keeps no slot) and its record; with the slot as this node last read or
// wrote it, which a save is checked against, and whether the player typed a
// message since.
struct GameInHand {
    int slot = 0;
    GameRecord record;
    GameRecord base;
    bool message_typed = false;
};

// Creates the file with one free slot when there is none.
void open_game_file(Call& call);

int slot_count();

// Fills the record from slot n; false (and the record unchanged) when n is
// not a slot or the read failed, which the local console reports.
bool read_game(int n, GameRecord& record);

// Every slot of the game file as one read of the whole file found them, each
// as read_game gives it: slot n is slots[n - 1]. The menu, its default, the
// counts, the free-slot search and the purge go through a listing, so that a
// look at all games opens the file once.
struct GameListing {
    std::vector<GameRecord> slots;
    bool unreadable = false;  // the file holds slots, but could not be read: none is listed
};

// The slots a game file's bytes hold: record 0 is none, nor is a record cut
// short at the end, nor any past slot kMostSlots.
GameListing listing_of(std::string_view file);

// The game file as it stands now: opened afresh, read whole in one read,
// closed. A file that is not there, or is no regular file, lists no slots. A
// file that holds slots and cannot be read is unreadable: the local console
// says so once, as read_game says it of the first slot.
GameListing read_listing();

// The bytes of record n as the file holds them, with no word on the console;
// false when the file cannot be read there.
bool read_record_bytes(int n, RecordBytes& bytes);

// The functions below that change a slot take the league the board plays
// in (none: no league), which each change of a league game is posted to.

// Writes the record to slot n under the lock (n = slot_count() + 1 appends);
// false when the write failed, which the local console reports.
bool write_game(Call& call, int n, const GameRecord& record);

enum class SlotFree { freed, kept, failed };

// Frees slot n as the inactivity purge does: under the lock, the slot is read
// afresh and, when it is a slot and may_free agrees, player 1 becomes
// "Waiting" and every other byte stays as it was. Kept when it is no slot or
// may_free says no; failed when the lock or the write failed (the write's
// failure is reported on the local console).
SlotFree free_slot_when(Call& call, const League& league, int n, const std::function<bool(const GameRecord&)>& may_free);

// The start of the console line that reports a freed game: " \x16 Removing
// game #n", to which the reason and the full stop are added.
std::string removal_line(int n);

// Reads the game's slot into its record and keeps it as the base that later
// saves of this visit are checked against; false when it cannot be read.
bool load_game(GameInHand& game);

// A message the player typed for the opponent: saved with the game even when
// another message reached the slot since it was loaded.
void set_message(GameInHand& game, const std::string& message);

enum class SlotSave { saved, changed_elsewhere, message_arrived, failed };

// Saves the game's record to its slot on top of the slot as it is now, under
// the lock. When the slot has moved on since it was loaded or last saved
// (anything but the message differs: another player joined, a turn or a result
// came, the slot was freed or holds another game) nothing is written and the
// record becomes the slot as it stands. The slot's message is always from the
// player who moved last: a save that passes the turn writes the record's
// message (the mover's, or none); when the opponent left a message meanwhile,
// which the mover has not seen, nothing is written, the base takes that
// message and the answer is message_arrived, so that the message is shown
// before the save is made again. Any other save keeps a message another node
// left meanwhile unless the player typed one. A failed write leaves the slot
// as it was and is reported on the local console.
SlotSave save_game(Call& call, const League& league, GameInHand& game);

// Where the game in hand is kept: a slot of the shared file, or, for the
// sysop's game at the console, memory alone until it ends in record 0.
enum class GameStore { shared_file, console };

// Who is at the keyboard for one visit, as the records keep names, and where
// the game in hand is kept.
struct Seat {
    std::string player;
    GameStore store = GameStore::shared_file;
    // The house player's name (empty: none), whose points are never recorded.
    std::string house;
};

// The game in hand at the start of a visit: its slot read afresh, or the
// console's game as it stands; false when there is none to read.
bool load_game_in_hand(GameInHand& game, GameStore store);

// Saves a change of the game in hand (a turn, a style, a message, a
// resignation): on top of the slot, or nothing to write at the console.
SlotSave save_game_in_hand(Call& call, const League& league, GameInHand& game, GameStore store);

// Saves a game that has just ended; the console's goes to record 0.
SlotSave save_ended_game(Call& call, const League& league, GameInHand& game, GameStore store);

// Games in play in which the name is a player, counting the player's own
// games that still wait for an opponent: in the listing, or in the game file
// as it stands.
int count_open_games(const GameListing& games, const std::string& name);
int count_open_games(const std::string& name);

// Claims a free slot (or a new one) for a game created by name and fills the
// game in hand with it; false after the "full" message or the line saying
// that the game could not be saved. The cursor goes back to the prompt
// position either way.
bool start_new_game(Call& call, const League& league, const std::string& name, int prompt_column, int prompt_row,
                    GameInHand& game);

// Frees every game nobody has played for more than 30 days, except games of
// callers who are in the door on another node right now.
void purge_inactive_games(Call& call, const League& league);


// A record for a new game of player1, waiting for an opponent.
GameRecord new_game_record(const std::string& player1);
