// Shown files: how their text splits into lines and what each byte sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/file_display.h"

namespace {

using Lines = std::vector<std::string>;

// Each row goes through shown_file_lines under its own trace. CR LF, a lone CR and a lone LF each
// end one line, but LF CR ends two, so "one\n\rtwo" has an empty line between. An end at the very
// end of the contents adds no empty line after it.
TEST(ShownFileLines, LineEndsCtrlZAndLongLines) {
    struct Case {
        const char* name;
        std::string contents;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR", "one\rtwo\r", {"one", "two"}},
        {"last line without an end", "one\r\ntwo", {"one", "two"}},
        {"empty lines kept", "one\r\n\r\n\ntwo\n", {"one", "", "", "two"}},
        {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
        {"Ctrl-Z ends the file", "one\r\ntw\x1a" "o\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z at the start", "\x1a" "one\r\n", {}},
        {"Ctrl-Z after the last line end", "one\r\n\x1a", {"one"}},
        {"a long line is cut, not split", std::string(300, 'x') + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
        {"a 255-byte line stays whole", std::string(255, 'y') + "\n", {std::string(255, 'y')}},
        {"colour codes and escapes kept", "\xe5Hi\x1b[2J\xfb\r\n", {"\xe5Hi\x1b[2J\xfb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_file_lines(c.contents), c.lines);
    }
}

TEST(ShownByteText, ColourCodesWithAnsi) {
    // Codes 225 to 232 set a foreground with "0;", which also clears bold and blink. 233 to 240
    // set the same eight colours with "1;", and 241 to 248 change only the background. The row for
    // 0 builds its string by count because a "\0" literal would convert to an empty string.
    const std::vector<std::pair<int, std::string>> cases = {
        {'A', "A"},
        {27, "\x1b"},
        {0, std::string(1, '\0')},
        {224, "\xe0"},
        {225, "\x1b[0;30m"},
        {226, "\x1b[0;34m"},
        {229, "\x1b[0;31m"},
        {232, "\x1b[0;37m"},
        {233, "\x1b[1;30m"},
        {239, "\x1b[1;33m"},
        {240, "\x1b[1;37m"},
        {241, "\x1b[40m"},
        {242, "\x1b[44m"},
        {244, "\x1b[46m"},
        {245, "\x1b[41m"},
        {247, "\x1b[43m"},
        {248, "\x1b[47m"},
        {249, "\x1b[0m"},
        {250, "\x1b[5m"},
        {251, ""},
        {252, "\x1b[1m"},
        {253, "\x1b[K"},
        {254, "\x1b[2J"},
        {255, ""},
    };
    for (const auto& [byte, text] : cases) {
        // The byte stays an int in the table so that a failure prints its number, not a raw
        // character.
        EXPECT_EQ(shown_byte_text(static_cast<std::uint8_t>(byte), true), text) << byte;
    }
}

TEST(ShownByteText, WithoutAnsiOnlyPlainBytesAreSent) {
    for (int byte = 0; byte < 256; ++byte) {
        // 224 is the last byte sent as it is. From 225 up nothing is sent, not even the code byte.
        // Byte 0 still counts as one byte of text.
        const std::string expected = byte < 225 ? std::string(1, static_cast<char>(byte)) : "";
        EXPECT_EQ(shown_byte_text(static_cast<std::uint8_t>(byte), false), expected) << byte;
    }
}

}  // namespace
