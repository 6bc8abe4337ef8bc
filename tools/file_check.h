// The sysop's check of the shared files: which game slots and score entries
// are damaged, and the repair that frees those slots and drops those entries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game_record.h"
#include "game/scores.h"

struct Call;

// Whether a text is a date as the game stores one: MM/DD/YYYY, zero-padded,
// of a day that exists.
bool is_date_text(const std::string& text);

// What is damaged in the bytes of slot n, one line for each kind of damage,
// each naming the game; none for a free slot, whose other bytes mean nothing.
std::vector<std::string> slot_damage(int n, const RecordBytes& bytes);

struct ScoreFileCheck {
    std::vector<std::string> damage;  // one line each, naming the file's line number
    ScoreTable kept;                  // the undamaged entries in file order, at most the table's room
    std::size_t entries = 0;          // entries in the file, damaged ones and those past the room included
};

// Reads the score file's text as the game does (three lines an entry up to
// "---") and tells which entries the game would misread: a score that is not
// a 32-bit number, a date that is not a date, an entry cut off by the end of
// the file, entries past the table's room (counted, three lines each, up to
// the "---"); and a file without its "---". The entries not kept are the
// ones a repair drops.
ScoreFileCheck check_score_text(const std::string& text);

// The name a file is copied to before a repair changes it: its extension
// replaced by BAK (GAMEINFO.QRV -> GAMEINFO.BAK).
std::string backup_name(const std::string& name);

struct CheckReport {
    std::vector<std::string> lines;  // for the sysop: the damage, and what was repaired
    bool damaged = false;            // damage is left in the files (found, and not repaired)
    bool failed = false;             // a file could not be used; error says which
    std::string error;               // one line
};

// Checks every slot of the game file and the score file, under the lock the
// nodes share, waiting while a node holds it. The game file is read a chunk
// of whole records at a time, so that a file of any size costs the check the
// same memory; what lies past the slots the game reads (records after game
// #999, bytes that make no whole record) is told as information, no damage.
// With fix, each file with damage is first copied whole to its backup name,
// a chunk at a time, then its damaged slots are freed as the purge frees
// them (what lies past the slots is left as it is), and the score file is
// rewritten without its damaged entries and those past the table's room,
// with both bulletins of the configuration (read beforehand) after it, the
// given configuration naming them. A missing file is no damage. Prints
// nothing: the report's lines say what was found and done.
CheckReport check_shared_files(Call& call, bool fix, const GameConfig& config);
