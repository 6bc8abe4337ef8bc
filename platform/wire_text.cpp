/*
 * Translates a caller's line byte by byte in both directions, keeping a half-finished sequence in
 * a state that the calling code owns. An outgoing byte is appended first and then run through the
 * clear-screen matcher; an incoming one is gathered into a code point, which becomes a key when
 * its last continuation arrives. Each connection needs its own states, fed with its bytes in
 * order.
 */
#include "platform/wire_text.h"

#include "platform/cp437.h"

namespace {

constexpr char kClearScreen[] = "\x1b[2J";
constexpr std::uint8_t kClearLength = sizeof kClearScreen - 1;
constexpr char kCursorHome[] = "\x1b[H";

// The pattern's only repeatable start is ESC, so a miss restarts on it alone.
void follow_clear_screen(WireOutState& state, std::uint8_t byte, bool& completed) {
    completed = false;
    if (byte == static_cast<std::uint8_t>(kClearScreen[state.clear_matched])) {
        if (++state.clear_matched == kClearLength) {
            state.clear_matched = 0;
            completed = true;
        }
        return;
    }
    // ESC [ ESC [ 2 J still completes, because the second ESC sets the count to 1, not 0.
    state.clear_matched = byte == 0x1b ? 1 : 0;
}

void give_key(char32_t code_point, std::string& keys) {
    std::uint8_t byte = 0;
    if (code_point == 0 || !cp437_from_unicode(code_point, byte)) return;
    keys += static_cast<char>(byte);
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Starts a character on a byte that is not a continuation.
void start_character(Utf8InputState& state, std::uint8_t byte, std::string& keys) {
    if (byte < 0x80) {
        give_key(byte, keys);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        state = {static_cast<char32_t>(byte & 0x1F), 0x80, 1};
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        state = {static_cast<char32_t>(byte & 0x0F), 0x800, 2};
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        state = {static_cast<char32_t>(byte & 0x07), 0x10000, 3};
    }
    // C0, C1 (always overlong), F5-FF (beyond Unicode) and stray
    // continuations start nothing.
}

// The bytes E0 81 81 add up to 41h, which is below the 800h a three-byte form starts at, so they
// give no key.
bool is_character(char32_t code_point, char32_t smallest) {
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return code_point >= smallest && code_point <= 0x10FFFF && !surrogate;
}

}  // namespace

std::size_t wire_encode(WireOutState& state, CallerCodePage page, std::uint8_t byte, std::string& out) {
    const std::size_t before = out.size();
    if (page == CallerCodePage::utf8 && byte >= 0x80) {
        append_utf8(out, cp437_to_unicode(byte));
    } else {
        out += static_cast<char>(byte);
    }
    bool cleared = false;
    follow_clear_screen(state, byte, cleared);
    if (cleared) out += kCursorHome;
    return out.size() - before;
}

void utf8_input_take(Utf8InputState& state, std::uint8_t byte, std::string& keys) {
    if (state.continuations == 0) {
        start_character(state, byte, keys);
        return;
    }
    if (!is_continuation(byte)) {
        // start_character leaves the state alone for ASCII, so the broken sequence has to be
        // dropped first.
        state = {};
        start_character(state, byte, keys);
        return;
    }
    // Each continuation brings six bits: C3 A9 starts with 3, and 3 shifted by six with 29h added
    // gives E9h.
    state.code_point = (state.code_point << 6) | (byte & 0x3F);
    if (--state.continuations > 0) return;
    if (is_character(state.code_point, state.smallest)) give_key(state.code_point, keys);
    state = {};
}
