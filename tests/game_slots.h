// Game files laid out slot by slot for tests, the bytes a slot should hold,
// and a look at the local screen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_record.h"
#include "tests/scenario.h"

#include <gtest/gtest.h>

inline constexpr const char* kGameFileName = "GAMEINFO.QRV";

// A game in play between two callers, last played on the scenarios' first day.
inline GameRecord game_between(const std::string& player1, const std::string& player2, std::uint8_t turn = 1) {
    GameRecord record;
    record.player1 = player1;
    record.player2 = player2;
    record.last_played = "03/07/1994";
    record.turn = turn;
    record.move_number = 3;
    record.shift_style = 2;
    return record;
}

inline GameRecord free_slot() { return game_between(kWaiting, kWaiting); }

inline GameRecord with_status(GameRecord record, std::uint8_t status) {
    record.status = status;
    return record;
}

inline std::string record_text(const GameRecord& record) {
    const RecordBytes bytes = encode_record(record);
    return std::string(bytes.begin(), bytes.end());
}

// Record 0 of zeros, then the slots in order.
inline std::string game_file_text(const std::vector<GameRecord>& slots) {
    std::string text(kRecordSize, '\0');
    for (const GameRecord& slot : slots) text += record_text(slot);
    return text;
}

inline void write_game_file(const std::vector<GameRecord>& slots) {
    write_file(kGameFileName, game_file_text(slots));
}

inline std::string read_game_file() {
    std::ifstream in(kGameFileName, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string slot_text(const std::string& file, int n) {
    return file.substr(static_cast<std::size_t>(n) * kRecordSize, kRecordSize);
}

inline std::string bytes_of(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values) text += static_cast<char>(v);
    return text;
}

// A text field as stored: length byte, characters, zeros up to the capacity.
inline std::string text_field(const std::string& text, std::size_t capacity) {
    std::string field(capacity + 1, '\0');
    field[0] = static_cast<char>(text.size());
    field.replace(1, text.size(), text);
    return field;
}

// The record's bytes with everything past each text's length zeroed: only
// these bytes carry meaning.
inline std::string significant(std::string record) {
    struct Field {
        std::size_t at;
        std::size_t capacity;
    };
    for (const Field f : {Field{0, 30}, Field{31, 30}, Field{62, 10}, Field{105, 70}}) {
        const std::size_t length = static_cast<std::uint8_t>(record[f.at]);
        for (std::size_t i = f.at + 1 + (length < f.capacity ? length : f.capacity); i <= f.at + f.capacity; ++i) {
            record[i] = '\0';
        }
    }
    return record;
}

// The record in slot n as the file holds it, names as stored.
inline GameRecord slot_record(int n) {
    const std::string file = read_game_file();
    RecordBytes bytes{};
    if (file.size() < static_cast<std::size_t>(n + 1) * kRecordSize) {
        ADD_FAILURE() << "no slot " << n;
        return {};
    }
    const std::string slot = slot_text(file, n);
    std::copy(slot.begin(), slot.end(), bytes.begin());
    return decode_record(bytes);
}

// A new game of the creator: waiting for an opponent, never played, first
// move to come, empty boards, style 1.
inline std::string new_game_slot(const std::string& creator) {
    return text_field(creator, 30) + text_field("Waiting", 30) + text_field("Never", 10) + bytes_of({1, 1}) +
           std::string(27, '\0') + bytes_of({1, 0, 0}) + text_field("", 70);
}

// Whether any row of the local screen holds the text.
inline bool local_screen_shows(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
        if (local_row(row).find(text) != std::string::npos) return true;
    }
    return false;
}
