// The watch's frames: bytes in, values out, and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_model.h"
#include "platform/watch_protocol.h"

namespace {

using namespace std::string_literals;

// Checks the byte forms of the watch's protocol: frames cut from a stream and built for it, the
// payloads inside them, and a node's number with the socket name made from it. Tables of cases are
// traced one by one, so a failure tells which case broke. Values are compared with literal bytes
// and, where there is a reader, read back. Literals holding zeros carry the s suffix, as a plain
// one would end at its first zero.
struct Taken {
    char type;
    std::string payload;
};

TEST(WatchFrames, TakenOffAStreamOnlyWhenWhole) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<Taken> frames;
        std::string left;
    };
    // 256 is 0x0100, so its length bytes are 01 00. Read low byte first they would say 1, and the
    // frame would take a single x and leave 255 behind.
    const std::string long_payload(256, 'x');
    const std::vector<Case> cases = {
        {"nothing yet", "", {}, ""},
        {"half a header", "K\0"s, {}, "K\0"s},
        {"half a payload", "K\0\x02"s "a", {}, "K\0\x02"s "a"},
        {"no payload", "B\0\0"s, {{'B', ""}}, ""},
        {"two frames and the start of a third", "K\0\x01"s "aD\0\x04\0\0\0\x7f"s "S\0"s,
         {{'K', "a"}, {'D', "\0\0\0\x7f"s}}, "S\0"s},
        {"length's high byte first", "K\x01\0"s + long_payload, {{'K', long_payload}}, ""},
        {"a type of a later version is taken like any", "Z\0\x01?"s, {{'Z', "?"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.stream;
        WatchFrame frame;
        std::vector<Taken> taken;
        while (watch_take_frame(buffer, frame)) taken.push_back({frame.type, frame.payload});
        // Stops here on a wrong count, as the loop below indexes both lists by the same i.
        ASSERT_EQ(taken.size(), c.frames.size());
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].type, c.frames[i].type);
            EXPECT_EQ(taken[i].payload, c.frames[i].payload);
        }
        EXPECT_EQ(buffer, c.left);
    }
}

TEST(WatchFrames, MadeAsTheyAreTaken) {
    // 4004 is 0x0FA4, whose low length byte is above 0x7F and would go wrong if read as a signed
    // char; 0xFFFF is the longest payload the length can tell.
    for (const std::string& payload : {""s, "x"s, std::string(4004, '\xb0'), std::string(0xFFFF, 'k')}) {
        SCOPED_TRACE(payload.size());
        std::string buffer = watch_frame(kWatchKeys, payload);
        EXPECT_EQ(buffer.size(), kWatchHeaderSize + payload.size());
        WatchFrame frame;
        ASSERT_TRUE(watch_take_frame(buffer, frame));
        EXPECT_EQ(frame.type, kWatchKeys);
        EXPECT_EQ(frame.payload, payload);
        EXPECT_TRUE(buffer.empty());
    }
    // The length has 16 bits: a longer payload is cut, never wrapped.
    const std::string frame = watch_frame(kWatchRefused, std::string(0x10001, 'r'));
    // 0x10001 wrapped to 16 bits would be 1, and the reader would take the bytes after the first r
    // for further frames.
    EXPECT_EQ(frame.substr(0, 3), "R\xff\xff"s);
    EXPECT_EQ(frame.size(), kWatchHeaderSize + 0xFFFF);
}

TEST(WatchPayloads, WelcomeAndShellStatus) {
    struct Welcome {
        int node;
        std::string bytes;
    };
    // The payload is a 1, then the node in two bytes, high byte first and in two's complement: 300
    // is 0x012C, so 01 2C, and -1 is FF FF.
    for (const Welcome& c : std::vector<Welcome>{{1, "\x01\0\x01"s}, {300, "\x01\x01\x2c"s},
                                                  {-1, "\x01\xff\xff"s}, {32767, "\x01\x7f\xff"s}}) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(watch_welcome_payload(c.node), c.bytes);
        EXPECT_TRUE(watch_welcome_matches(c.bytes));
    }
    EXPECT_FALSE(watch_welcome_matches(""));
    EXPECT_FALSE(watch_welcome_matches("\x02\0\x01"s));

    struct Status {
        std::int32_t status;
        std::string bytes;
    };
    for (const Status& c : std::vector<Status>{{0, "\0\0\0\0"s}, {137, "\0\0\0\x89"s},
                                                {-1, "\xff\xff\xff\xff"s}, {65536, "\0\x01\0\0"s}}) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(watch_status_payload(c.status), c.bytes);
        EXPECT_EQ(watch_status_from(c.bytes), c.status);
    }
    EXPECT_EQ(watch_status_from(""), 0);
    // A short payload is read as the number its bytes make, 258 here, not filled up with zeros on
    // the right.
    EXPECT_EQ(watch_status_from("\x01\x02"s), 0x0102);
    EXPECT_EQ(watch_status_from("\0\0\0\x05\x09"s), 5);  // bytes past the fourth mean nothing
}

TEST(WatchPayloads, KeysNeverSplitAnExtendedKey) {
    struct Case {
        std::string sent;
        std::string taken;
    };
    // A 0 opens a two-byte key, so pairing must run from the start: of three zeros the first two
    // are a key and the third is cut, while two zeros stay whole.
    const std::vector<Case> cases = {
        {"", ""},
        {"abc", "abc"},
        {"a\0"s, "a"},
        {"\0H"s, "\0H"s},
        {"\0\0"s, "\0\0"s},  // a 0 after a 0 is the scan code
        {"\0Hx\0"s, "\0Hx"s},
        {"\0\0\0"s, "\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sent));
        EXPECT_EQ(watch_whole_keys(c.sent), c.taken);
    }
}

// Neighbouring cells differ along rows and columns, so a shifted or transposed screen shows up.
// The largest values, 24 * 7 + 79 = 247 and 24 + 79 = 103, still fit a byte.
ScreenModel sample_screen() {
    ScreenModel model;
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            model.cells[r][c] = ScreenCell{static_cast<std::uint8_t>(r * 7 + c), static_cast<std::uint8_t>(r + c)};
        }
    }
    model.cursor = {80, 25};
    model.cursor_shape = kHiddenCursor;
    return model;
}

TEST(WatchPayloads, ScreenGoesAcrossWhole) {
    const ScreenModel sent = sample_screen();
    const std::string payload = watch_screen_payload(sent);
    ASSERT_EQ(payload.size(), kWatchScreenPayloadSize);
    // The cursor counts from 1 in the model and from 0 on the wire: column 80 is 4F and row 25 is
    // 18.
    EXPECT_EQ(payload.substr(0, 6), "\x4f\x18\xff\xff\0\0"s);  // cursor, shape, then row 1 column 1
    // The 4 leading bytes and 81 cells of two bytes come before it; indices [1][1] give 1 * 7 + 1
    // = 8 and 1 + 1 = 2.
    EXPECT_EQ(payload.substr(4 + 2 * 81, 2), "\x08\x02"s);     // row 2 column 2

    ScreenModel shown;
    ASSERT_TRUE(watch_read_screen_payload(payload, shown));
    EXPECT_TRUE(watch_same_screen(shown, sent));

    ScreenModel moved = sent;
    moved.cursor.column = 1;
    EXPECT_FALSE(watch_same_screen(moved, sent));
    ScreenModel recoloured = sent;
    recoloured.cells[12][40].attr ^= 0x80;
    EXPECT_FALSE(watch_same_screen(recoloured, sent));
}

TEST(WatchPayloads, ScreenThatDoesNotFit) {
    std::string payload = watch_screen_payload(sample_screen());
    payload[0] = '\xc8';  // column 200
    payload[1] = '\x1e';  // row 30
    ScreenModel shown;
    ASSERT_TRUE(watch_read_screen_payload(payload, shown));
    // A cursor off the screen does not fail the read; it is held at the last column and row.
    EXPECT_EQ(shown.cursor, (ScreenPos{kScreenColumns, kScreenRows}));

    for (const std::size_t size : {std::size_t{0}, kWatchScreenPayloadSize - 1, kWatchScreenPayloadSize + 1}) {
        SCOPED_TRACE(size);
        ScreenModel untouched;
        EXPECT_FALSE(watch_read_screen_payload(std::string(size, 'x'), untouched));
        EXPECT_TRUE(watch_same_screen(untouched, ScreenModel{}));
    }
}

TEST(WatchNode, NumberAndSocketName) {
    struct Case {
        const char* text;
        bool valid;
        int node;
    };
    const std::vector<Case> cases = {
        {"1", true, 1},         {"+5", true, 5},          {"-3", true, -3},     {"32767", true, 32767},
        {"-32768", true, -32768}, {"32768", false, 0},     {"", false, 0},       {"+", false, 0},
        {"1a", false, 0},       {" 1", false, 0},         {"+-1", false, 0},    {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at the 0 that refused texts expect, so a refusal may not leave a partly read
        // number behind, such as the 1 of 1a.
        int node = 0;
        EXPECT_EQ(watch_parse_node(c.text, node), c.valid);
        EXPECT_EQ(node, c.node);
    }
    EXPECT_EQ(watch_socket_name(7), "QRVLNODE7.SOCK");
    EXPECT_EQ(watch_socket_name(-2), "QRVLNODE-2.SOCK");
}

}  // namespace
