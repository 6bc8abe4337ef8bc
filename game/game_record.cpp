/*
 * Converts a game between its GameRecord form and the fixed 176-byte layout of a slot, and answers
 * small questions about a record's cells, players and names. Encoding and decoding share one table
 * of offsets, so a field that moves must move there for both. The text helpers keep each string as
 * a length byte followed by its characters. The name functions settle how a caller's name is cut,
 * cased and replaced, which matters because players are matched by comparing names exactly.
 */
#include "game/game_record.h"

#include <algorithm>

#include "support/text_helpers.h"

namespace {

// A text field takes its capacity plus one length byte: player 1 fills bytes 0 to 30, so player 2
// starts at 31. The 27 cells run from 75 to 101, and the message ends at 105 + 1 + 70 = 176, the
// record size. Changing a capacity shifts all the offsets after it.
constexpr std::size_t kPlayer1At = 0;
constexpr std::size_t kPlayer2At = 31;
constexpr std::size_t kLastPlayedAt = 62;
constexpr std::size_t kTurnAt = 73;
constexpr std::size_t kMoveNumberAt = 74;
constexpr std::size_t kCellsAt = 75;
constexpr std::size_t kShiftStyleAt = 102;
constexpr std::size_t kStatusAt = 103;
constexpr std::size_t kResultViewsAt = 104;
constexpr std::size_t kMessageAt = 105;

// Writes no padding itself; the bytes after the text are zero because encode_record starts from a
// zeroed array.
void put_text(RecordBytes& bytes, std::size_t at, std::size_t capacity, const std::string& text) {
    const std::size_t length = std::min(text.size(), capacity);
    bytes[at] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string get_text(const RecordBytes& bytes, std::size_t at, std::size_t capacity) {
    // Without this limit a length byte of 200 in a name field would pull in the fields that
    // follow; here it counts as 30.
    const std::size_t length = std::min<std::size_t>(bytes[at], capacity);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at + 1);
    return std::string(first, first + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

RecordBytes encode_record(const GameRecord& record) {
    RecordBytes bytes{};
    put_text(bytes, kPlayer1At, kNameCapacity, record.player1);
    put_text(bytes, kPlayer2At, kNameCapacity, record.player2);
    put_text(bytes, kLastPlayedAt, kDateCapacity, record.last_played);
    bytes[kTurnAt] = record.turn;
    bytes[kMoveNumberAt] = record.move_number;
    std::copy(record.cells.begin(), record.cells.end(), bytes.begin() + kCellsAt);
    bytes[kShiftStyleAt] = record.shift_style;
    bytes[kStatusAt] = record.status;
    bytes[kResultViewsAt] = record.result_views;
    put_text(bytes, kMessageAt, kMessageCapacity, record.message);
    return bytes;
}

GameRecord decode_record(const RecordBytes& bytes) {
    GameRecord record;
    record.player1 = get_text(bytes, kPlayer1At, kNameCapacity);
    record.player2 = get_text(bytes, kPlayer2At, kNameCapacity);
    record.last_played = get_text(bytes, kLastPlayedAt, kDateCapacity);
    record.turn = bytes[kTurnAt];
    record.move_number = bytes[kMoveNumberAt];
    std::copy_n(bytes.begin() + kCellsAt, record.cells.size(), record.cells.begin());
    record.shift_style = bytes[kShiftStyleAt];
    record.status = bytes[kStatusAt];
    record.result_views = bytes[kResultViewsAt];
    record.message = get_text(bytes, kMessageAt, kMessageCapacity);
    return record;
}

StoredLengths stored_lengths(const RecordBytes& bytes) {
    return StoredLengths{bytes[kPlayer1At], bytes[kPlayer2At], bytes[kLastPlayedAt], bytes[kMessageAt]};
}

// Boards lie one after another, nine cells each: board 2, cell 1 is index 9 and board 3, cell 9 is
// index 26. The numbers are not checked, so callers must keep to 1..3 and 1..9.
std::uint8_t& cell(GameRecord& record, int board, int cell_number) {
    return record.cells[static_cast<std::size_t>((board - 1) * kCellsPerBoard + (cell_number - 1))];
}

std::uint8_t cell(const GameRecord& record, int board, int cell_number) {
    return record.cells[static_cast<std::size_t>((board - 1) * kCellsPerBoard + (cell_number - 1))];
}

// Any turn value other than 1 counts as player 2. The result refers into the record, so copy it if
// the name must outlive a change there.
const std::string& player_to_move(const GameRecord& record) {
    return record.turn == 1 ? record.player1 : record.player2;
}

const std::string& player_name(const GameRecord& record, int player) {
    return player == 1 ? record.player1 : record.player2;
}

// A status byte outside the enum also counts as not in play.
bool game_in_play(const GameRecord& record) {
    return record.status == static_cast<std::uint8_t>(GameStatus::in_play);
}

std::string record_name(const std::string& name) { return name.substr(0, kNameCapacity); }

namespace {

constexpr std::size_t kMostTagLetters = 8;

bool letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool has_league_tag(const std::string& name) {
    const std::size_t at = name.rfind('@');
    // The last "@" decides, and something must stand before it: "@XY" has no tag.
    if (at == std::string::npos || at == 0) return false;
    // For "AB@XY12" this is 7 - 2 - 1 = 4, which is within 1 to 8; "AB@" gives 0 and has no tag.
    const std::size_t letters = name.size() - at - 1;
    return letters >= 1 && letters <= kMostTagLetters &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + 1), name.end(), letter_or_digit);
}

std::string player_name_case(const std::string& name) {
    if (!has_league_tag(name)) return name_case(name);
    const std::size_t at = name.rfind('@');
    // The "@" goes with the second part, so the tag is joined back unchanged.
    return name_case(name.substr(0, at)) + name.substr(at);
}

// old_name must not refer to a name inside this record, as the first replacement would change it
// before player 2 is compared. Both fields are checked even after a match.
bool rename_in_record(GameRecord& record, const std::string& old_name, const std::string& new_name) {
    bool renamed = false;
    for (std::string* player : {&record.player1, &record.player2}) {
        if (*player == old_name) {
            *player = new_name;
            renamed = true;
        }
    }
    return renamed;
}
