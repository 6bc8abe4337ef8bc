// The caller's line in two code pages: CP437 text as each kind of terminal
// takes it, and a UTF-8 caller's typing back as CP437 keys, however the
// bytes are cut into sends and reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wire_text.h"

namespace {

using namespace std::string_literals;

// The wire form of the sends in order, through one encoder.
std::string encode(CallerCodePage page, const std::vector<std::string>& sends) {
    // One state serves the whole list, so a clear begun in one send is still recognised when its J
    // comes in a later one.
    WireOutState state;
    std::string wire;
    for (const std::string& text : sends) {
        for (const char c : text) wire_encode(state, page, static_cast<std::uint8_t>(c), wire);
    }
    return wire;
}

// The keys from the reads in order, through one decoder.
std::string decode(const std::vector<std::string>& reads) {
    // Holds the bytes of an unfinished character between reads; a fresh state for each block would
    // lose them.
    Utf8InputState state;
    std::string keys;
    for (const std::string& block : reads) {
        for (const char c : block) utf8_input_take(state, static_cast<std::uint8_t>(c), keys);
    }
    return keys;
}

struct EncodeCase {
    const char* what;
    std::vector<std::string> sends;
    std::string cp437_wire;
    std::string utf8_wire;
};

TEST(WireText, TextGoesOutInTheCallersCodePageAndClearingHomes) {
    const EncodeCase cases[] = {
        {"ASCII and controls are the same in both", {"Hi\r\n\b\x1b[1;37m\x07"},
         "Hi\r\n\b\x1b[1;37m\x07", "Hi\r\n\b\x1b[1;37m\x07"},
        {"line drawing, shading and blocks", {"\xcd\xdc\xb0\xc9"},
         "\xcd\xdc\xb0\xc9", "\u2550\u2584\u2591\u2554"},
        {"letters and the last glyphs", {"\x89\x80\xfe\xff"},
         "\x89\x80\xfe\xff", "\u00eb\u00c7\u25a0\u00a0"},
        {"a clear screen is followed by a cursor-home", {"\x1b[0m\x1b[2J\xcd"},
         "\x1b[0m\x1b[2J\x1b[H\xcd", "\x1b[0m\x1b[2J\x1b[H\u2550"},
        {"two clears, each homed", {"\x1b[2J\x1b[2Jx"},
         "\x1b[2J\x1b[H\x1b[2J\x1b[Hx", "\x1b[2J\x1b[H\x1b[2J\x1b[Hx"},
        {"a clear cut between two sends", {"A\x1b[", "2", "JB"},
         "A\x1b[2J\x1b[HB", "A\x1b[2J\x1b[HB"},
        {"a clear after a false start", {"\x1b\x1b[2\x1b[2J"},
         "\x1b\x1b[2\x1b[2J\x1b[H", "\x1b\x1b[2\x1b[2J\x1b[H"},
        {"other erasures and a bare 2J are left alone", {"\x1b[K\x1b[1J\x1b[22J[2J"},
         "\x1b[K\x1b[1J\x1b[22J[2J", "\x1b[K\x1b[1J\x1b[22J[2J"},
        {"nothing sent, nothing on the wire", {""}, "", ""},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(CallerCodePage::cp437, c.sends), c.cp437_wire);
        EXPECT_EQ(encode(CallerCodePage::utf8, c.sends), c.utf8_wire);
    }
}

TEST(WireText, EveryHighByteBecomesWellFormedUtf8AndEachCountsWhatItSent) {
    for (int b = 0x80; b <= 0xff; ++b) {
        SCOPED_TRACE(b);
        WireOutState state;
        std::string wire;
        const std::size_t sent = wire_encode(state, CallerCodePage::utf8, static_cast<std::uint8_t>(b), wire);
        EXPECT_EQ(sent, wire.size());
        // Code points from U+0080 up take two bytes or more in UTF-8, and the high half of CP437
        // has none below that.
        ASSERT_GE(wire.size(), 2u);
        // Read back, the wire form is the byte it came from.
        EXPECT_EQ(decode({wire}), std::string(1, static_cast<char>(b)));
    }
    WireOutState state;
    std::string wire;
    // The s suffix keeps the literal's closing zero out of the loop; fed in, it would come between
    // the 2 and the J and break the sequence.
    for (const char c : "\x1b[2"s) wire_encode(state, CallerCodePage::cp437, static_cast<std::uint8_t>(c), wire);
    // The count is for this one byte, 1 for the J and 3 for ESC[H, not for the 7 bytes then on the
    // wire.
    EXPECT_EQ(wire_encode(state, CallerCodePage::cp437, 'J', wire), 4u) << "the J and its cursor-home";
}

struct DecodeCase {
    const char* what;
    std::vector<std::string> reads;
    std::string keys;
};

TEST(WireText, UtfEightTypingBecomesCp437Keys) {
    // C3 AB is U+00EB, key 0x89. C0 AF would be a slash in two bytes, ED A0 80 is the surrogate
    // U+D800, and F4 90 80 80 is U+110000, one past the last code point. E2 98 BA is the picture
    // CP437 gives byte 1, which as a key would be a control. In C3 C3 AB the first lead is given
    // up and the second still makes its character.
    const DecodeCase cases[] = {
        {"ASCII and controls pass", {"Hi\r\b\x1b[A\x7f"}, "Hi\r\b\x1b[A\x7f"},
        {"accented letters", {"\xc3\xab\xc3\xa9\xc3\x87"}, "\x89\x82\x80"},
        {"three-byte glyphs", {"\xe2\x95\x90\xe2\x96\x91"}, "\xcd\xb0"},
        {"a character cut between reads", {"a\xc3", "\xab" "b", "\xe2\x95", "\x90"}, "a\x89" "b\xcd"},
        {"no CP437 form: dropped", {"x\xe2\x82\xac" "y\xf0\x9f\x98\x80z\xc5\x93"}, "xyz"},
        {"a glyph of a control byte is not typed", {"\xe2\x98\xba\xe2\x96\xac"}, ""},
        {"overlong forms give nothing", {"\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf"}, ""},
        {"overlong NUL and NUL itself are no key", {"\xc0\x80\0a"s}, "a"},
        {"surrogates and beyond Unicode give nothing", {"\xed\xa0\x80\xf4\x90\x80\x80\xf5\x80"}, ""},
        {"stray continuations are dropped", {"\x80\xbf" "a\xab"}, "a"},
        {"a lead cut short: the next byte starts afresh", {"\xc3" "a\xe2\x95\r\xc3\xc3\xab"}, "a\r\x89"},
        {"a sequence cut short by a read is finished by the next", {"\xf0\x9f", "\x98", "\x80" "q"}, "q"},
        {"bytes FE and FF are never characters", {"\xfe\xff" "a"}, "a"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own decoder, so bytes left pending by one cannot join the next.
        EXPECT_EQ(decode(c.reads), c.keys);
    }
}

}  // namespace
