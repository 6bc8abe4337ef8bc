// The 176-byte game record: where each field lies, and damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "game/game_record.h"

namespace {

// Pins the byte layout of a game record from both directions: encode_record must put each field at
// its fixed offset, and decode_record must read it back even when a length byte is wrong. A text
// is one length byte followed by room of a fixed size, so a field's place does not depend on how
// long the texts are. Most tests start from one sample record, change it or its bytes, and compare
// whole records. The last test covers the one-based access to cells and the choice of the player
// to move.
GameRecord sample_record() {
    GameRecord record;
    record.player1 = "Ann Able";
    record.player2 = "Bo";
    record.last_played = "03/07/1993";
    record.turn = 2;
    record.move_number = 17;
    // The values run 0, 1, 2, 0 and so on, so neighbouring cells differ and a shift by one byte
    // shows.
    for (std::size_t i = 0; i < record.cells.size(); ++i) {
        record.cells[i] = static_cast<std::uint8_t>(i % 3);
    }
    record.shift_style = 4;
    record.status = 5;
    record.result_views = 1;
    record.message = "See you";
    return record;
}

// Built from a range, not a C string, so zero bytes stay in the result. The caller must keep at +
// length within the record.
std::string text_at(const RecordBytes& bytes, std::size_t at, std::size_t length) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

TEST(GameRecord, FieldsLieAtTheirOffsets) {
    const RecordBytes bytes = encode_record(sample_record());
    ASSERT_EQ(bytes.size(), 176u);

    struct Text {
        std::size_t at;
        std::size_t capacity;
        const char* value;
    };
    // at is the length byte and the text starts one later. Player 1 takes bytes 0 to 30, so player
    // 2's length lies at 31; the message ends at 105 + 70 = 175, the last byte.
    const std::vector<Text> texts = {
        {0, 30, "Ann Able"}, {31, 30, "Bo"}, {62, 10, "03/07/1993"}, {105, 70, "See you"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.at);
        const std::string value = t.value;
        EXPECT_EQ(bytes[t.at], value.size());
        EXPECT_EQ(text_at(bytes, t.at + 1, value.size()), value);
        // The room after the text is zero-filled, not left over.
        EXPECT_EQ(text_at(bytes, t.at + 1 + value.size(), t.capacity - value.size()),
                  std::string(t.capacity - value.size(), '\0'));
    }

    EXPECT_EQ(bytes[73], 2);   // turn
    EXPECT_EQ(bytes[74], 17);  // move number
    for (int board = 1; board <= kBoards; ++board) {
        for (int c = 1; c <= kCellsPerBoard; ++c) {
            // Board 3, cell 9 gives 75 + 18 + 8 = 101, right before the shift style at 102.
            const std::size_t at = static_cast<std::size_t>(75 + 9 * (board - 1) + (c - 1));
            EXPECT_EQ(bytes[at], (at - 75) % 3) << "board " << board << " cell " << c;
        }
    }
    EXPECT_EQ(bytes[102], 4);  // shift style
    EXPECT_EQ(bytes[103], 5);  // status
    EXPECT_EQ(bytes[104], 1);  // result views
    EXPECT_EQ(bytes[175], 0);  // end of the message's room
}

TEST(GameRecord, FullLengthTextsFillTheirRoomExactly) {
    GameRecord record;
    record.player1 = std::string(30, 'a');
    record.player2 = std::string(30, 'b');
    record.last_played = std::string(10, 'c');
    record.message = std::string(70, 'd');
    record.turn = 7;
    record.shift_style = 9;
    const RecordBytes bytes = encode_record(record);
    // A full text ends right before the next field.
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(bytes[30], 'a');
    EXPECT_EQ(bytes[31], 30);
    EXPECT_EQ(bytes[61], 'b');
    EXPECT_EQ(bytes[62], 10);
    EXPECT_EQ(bytes[72], 'c');
    EXPECT_EQ(bytes[73], 7);
    EXPECT_EQ(bytes[102], 9);
    EXPECT_EQ(bytes[105], 70);
    EXPECT_EQ(bytes[175], 'd');
    EXPECT_EQ(decode_record(bytes), record);
}

TEST(GameRecord, LongTextsAreCutToTheirCapacity) {
    GameRecord record = sample_record();
    // 32 characters for a room of 30: both the last 'a' and the X must go.
    record.player1 = std::string(31, 'a') + "X";
    record.player2 = std::string(40, 'b');
    // Eleven characters, one too many, so the final 9 is dropped and 12/31/1999 is left.
    record.last_played = "12/31/19999";
    record.message = std::string(80, 'd');
    const RecordBytes bytes = encode_record(record);
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(bytes[31], 30);   // player 2's length is not overwritten by player 1
    EXPECT_EQ(bytes[62], 10);
    EXPECT_EQ(bytes[73], 2);    // turn survives a long date
    EXPECT_EQ(bytes[105], 70);

    const GameRecord back = decode_record(bytes);
    EXPECT_EQ(back.player1, std::string(30, 'a'));
    EXPECT_EQ(back.player2, std::string(30, 'b'));
    EXPECT_EQ(back.last_played, "12/31/1999");
    EXPECT_EQ(back.message, std::string(70, 'd'));
    EXPECT_EQ(back.turn, 2);
}

TEST(GameRecord, BytesBeyondATextsLengthAreIgnored) {
    RecordBytes bytes = encode_record(sample_record());
    // Skips the length byte and 8 letters; the other 30 - 8 = 22 bytes end at byte 30, just short
    // of player 2's length.
    std::fill_n(bytes.begin() + 1 + 8, 22, std::uint8_t{'?'});  // after "Ann Able"
    std::fill_n(bytes.begin() + 106 + 7, 63, std::uint8_t{'?'});  // after "See you"
    EXPECT_EQ(decode_record(bytes), sample_record());
}

// A damaged or foreign file must not make a text reach into the next field
// or past the record.
TEST(GameRecord, LengthAboveCapacityReadsAsTheCapacity) {
    RecordBytes bytes{};
    // Neighbouring bytes differ, so a text read from the wrong place or with the wrong length
    // cannot match.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    }
    // 31 and 11 are one above their capacities, 255 is the most a byte can hold.
    bytes[0] = 31;
    bytes[31] = 255;
    bytes[62] = 11;
    bytes[105] = 255;
    const GameRecord record = decode_record(bytes);
    EXPECT_EQ(record.player1, text_at(bytes, 1, 30));
    EXPECT_EQ(record.player2, text_at(bytes, 32, 30));
    EXPECT_EQ(record.last_played, text_at(bytes, 63, 10));
    EXPECT_EQ(record.message, text_at(bytes, 106, 70));
}

TEST(GameRecord, RoundTrip) {
    std::vector<GameRecord> records = {GameRecord{}, sample_record()};
    GameRecord with_high_bytes = sample_record();
    // Bytes above 127 are negative where char is signed and must still come back unchanged.
    with_high_bytes.player1 = "\x8e\x99\xe1";  // code page 437 letters
    with_high_bytes.message = std::string(70, '\xdb');
    with_high_bytes.move_number = 255;
    records.push_back(with_high_bytes);
    for (const GameRecord& record : records) {
        SCOPED_TRACE(record.player1);
        EXPECT_EQ(decode_record(encode_record(record)), record);
        const RecordBytes bytes = encode_record(record);
        // Encoding again must give identical bytes, padding included.
        EXPECT_EQ(encode_record(decode_record(bytes)), bytes);
    }
}

TEST(GameRecord, CellAndPlayerToMove) {
    GameRecord record = sample_record();
    cell(record, 3, 9) = 2;
    EXPECT_EQ(record.cells[26], 2);
    cell(record, 1, 1) = 1;
    EXPECT_EQ(record.cells[0], 1);
    // Board 2, cell 1 is index 9 * (2 - 1) + (1 - 1) = 9, which held 0 until now.
    cell(record, 2, 1) = 2;
    EXPECT_EQ(record.cells[9], 2);
    record.turn = 1;
    EXPECT_EQ(player_to_move(record), "Ann Able");
    record.turn = 2;
    EXPECT_EQ(player_to_move(record), "Bo");
}

}  // namespace
