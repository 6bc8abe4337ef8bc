// One game as it lives in a slot of the shared game file: 176 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kRecordSize = 176;
constexpr int kBoards = 3;
constexpr int kCellsPerBoard = 9;

// Capacities of the record's text fields.
constexpr std::size_t kNameCapacity = 30;
constexpr std::size_t kDateCapacity = 10;
constexpr std::size_t kMessageCapacity = 70;

// The name that marks a free slot (as player 1) or a missing opponent (as player 2).
inline constexpr const char* kWaiting = "Waiting";

enum class GameStatus : std::uint8_t {
    in_play = 0,
    player1_won = 1,
    player2_won = 2,
    tie = 3,
    all_scratched = 4,
    resigned = 5,
};

struct GameRecord {
    std::string player1;
    std::string player2;
    std::string last_played;
    std::uint8_t turn = 1;
    std::uint8_t move_number = 0;
    std::array<std::uint8_t, kBoards * kCellsPerBoard> cells{};
    std::uint8_t shift_style = 1;
    std::uint8_t status = 0;
    std::uint8_t result_views = 0;
    std::string message;

    bool operator==(const GameRecord&) const = default;
};

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// The record's bytes; texts are cut to their capacity and zero-filled after
// their length.
RecordBytes encode_record(const GameRecord& record);

// The record from its bytes; a length byte above a field's capacity (a
// damaged or foreign file) is read as the capacity.
GameRecord decode_record(const RecordBytes& bytes);

// The length bytes of the record's four texts as the bytes hold them, which
// decode_record cuts to the fields' capacities.
struct StoredLengths {
    std::uint8_t player1 = 0;
    std::uint8_t player2 = 0;
    std::uint8_t last_played = 0;
    std::uint8_t message = 0;
};
StoredLengths stored_lengths(const RecordBytes& bytes);

// Cell c (1..9) of board b (1..3).
std::uint8_t& cell(GameRecord& record, int board, int cell_number);
std::uint8_t cell(const GameRecord& record, int board, int cell_number);

// The name of the player whose turn it is.
const std::string& player_to_move(const GameRecord& record);

// The name of player 1 or player 2.
const std::string& player_name(const GameRecord& record, int player);

// Whether the game is still being played: not won, tied, scratched nor resigned.
bool game_in_play(const GameRecord& record);

// A caller's name as a record keeps it: cut to the name field's capacity, so
// that a long name still matches the games stored under it.
std::string record_name(const std::string& name);

// Whether a name ends in a league tag ("@" and 1 to 8 letters or digits).
bool has_league_tag(const std::string& name);

// A player's name in name case; a league player's tag after the "@" is kept
// exactly as its board configured it.
std::string player_name_case(const std::string& name);

// Puts new_name in place of old_name as player 1 and as player 2 (names as
// the records keep them); false when the game has neither.
bool rename_in_record(GameRecord& record, const std::string& old_name, const std::string& new_name);
