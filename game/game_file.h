// The shared game file GAMEINFO.QRV: one 176-byte record per slot, record 0
// kept aside, slots numbered from 1. Every read and write reopens the file so
// that each node sees the others' completed writes; writes hold LOCK.QRV.
#pragma once

#include <string>

#include "game/game_record.h"

constexpr int kMostSlots = 999;

// The one record the game Parts work on, and the slot it belongs to.
extern GameRecord current_record;
extern int current_game;

// Creates the file with one free slot when there is none.
void open_game_file();

int slot_count();

// Fills the record from slot n; false (and the record unchanged) when n is
// not a slot or the read failed, which the local console reports.
bool read_game(int n, GameRecord& record);

// Writes the record to slot n under the lock (n = slot_count() + 1 appends);
// false when the write failed, which the local console reports.
bool write_game(int n, const GameRecord& record);

// Games in play in which the name is a player, counting the player's own
// games that still wait for an opponent.
int count_open_games(const std::string& name);

// Claims a free slot (or a new one) for a game created by name and makes it
// current_record and current_game; false after the "full" message. The
// cursor goes back to the prompt position either way.
bool start_new_game(const std::string& name, int prompt_column, int prompt_row);

// Frees every game nobody has played for more than 30 days.
void purge_inactive_games();

// A record for a new game of player1, waiting for an opponent.
GameRecord new_game_record(const std::string& player1);
