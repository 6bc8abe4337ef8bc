// Reading the prepared files of data/ in tests, as they are shipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/file_display.h"

// How the door shows a prepared file on the caller's screen.
inline constexpr int kTextAreaRows = 23;              // rows 24 and 25 hold the status bar
inline constexpr std::size_t kMostPictureLines = 21;  // a 22nd line brings the page prompt
inline constexpr std::size_t kLongestLine = 255;      // the door cuts longer lines
inline constexpr std::uint8_t kFirstCode = 225;       // this byte and those above are the door's codes
inline constexpr std::uint8_t kPageBreak = 251;

// A file of the source tree's data/ directory, whole.
inline std::string read_data_file(const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the door sends for one line of a shown file, before its line end.
inline std::string sent_line_text(const std::string& line, bool ansi) {
    std::string sent;
    for (const char c : line) sent += shown_byte_text(static_cast<std::uint8_t>(c), ansi);
    return sent;
}

// Lengths of a file's lines before the door cuts them.
inline std::vector<std::size_t> raw_line_lengths(const std::string& contents) {
    std::vector<std::size_t> lengths;
    const std::string text = contents.substr(0, contents.find('\x1a'));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lengths.push_back(end - start);
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return lengths;
}
