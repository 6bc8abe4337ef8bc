#include "game/game_record.h"

#include <algorithm>

namespace {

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

void put_text(RecordBytes& bytes, std::size_t at, std::size_t capacity, const std::string& text) {
    const std::size_t length = std::min(text.size(), capacity);
    bytes[at] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string get_text(const RecordBytes& bytes, std::size_t at, std::size_t capacity) {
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

std::uint8_t& cell(GameRecord& record, int board, int cell_number) {
    return record.cells[static_cast<std::size_t>((board - 1) * kCellsPerBoard + (cell_number - 1))];
}

std::uint8_t cell(const GameRecord& record, int board, int cell_number) {
    return record.cells[static_cast<std::size_t>((board - 1) * kCellsPerBoard + (cell_number - 1))];
}

const std::string& player_to_move(const GameRecord& record) {
    return record.turn == 1 ? record.player1 : record.player2;
}

std::string record_name(const std::string& name) { return name.substr(0, kNameCapacity); }
