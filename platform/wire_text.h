// The caller's line in two code pages. Inside the door every text is code
// page 437; these turn it into what the caller's terminal takes (CP437 bytes
// or UTF-8) and turn what the caller types back into CP437 bytes. Both keep
// their state across calls, so a sequence cut between two sends or two reads
// comes out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class CallerCodePage { cp437, utf8 };

// Output: how far the bytes sent so far match a clear-screen sequence.
struct WireOutState {
    std::uint8_t clear_matched = 0;
};

// Appends the wire form of one CP437 byte: the byte itself, or in UTF-8 the
// UTF-8 form of its glyph for bytes 80h-FFh; a clear screen that this byte
// completes is followed by a cursor-home, since a VT-style terminal does not
// home on clearing. Returns how many bytes were appended.
std::size_t wire_encode(WireOutState& state, CallerCodePage page, std::uint8_t byte, std::string& out);

// Input: a UTF-8 character still being taken.
struct Utf8InputState {
    char32_t code_point = 0;
    char32_t smallest = 0;        // below this the character was written too long
    std::uint8_t continuations = 0;  // bytes still expected
};

// Takes one byte a UTF-8 caller sent and appends the key it completes, if
// any: ASCII as itself, any other character as the CP437 byte of its glyph.
// A character CP437 has no glyph for, a broken, overlong or out-of-range
// sequence and NUL give no key; a byte that breaks a sequence starts afresh.
void utf8_input_take(Utf8InputState& state, std::uint8_t byte, std::string& keys);
