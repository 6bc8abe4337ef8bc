// The files shipped in data/: the title pictures are drawn the way the door
// shows them, onto a model of the local screen whose text area ends above the
// two-row status bar, and the sample configuration is read as the door reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/data_files.h"
#include "door/file_display.h"
#include "game/config.h"
#include "game/league_config.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace {

struct ShownPicture {
    ScreenModel screen;
    std::size_t line_count = 0;
    int pushes_below_text_area = 0;  // each one scrolls the picture up a row
};

// "\e[2J", then every line byte by byte as the door sends it, each line
// followed by LF CR. Like the door, the cursor is kept inside the text area
// by scrolling it; every time that happens is counted.
ShownPicture show_picture(const std::string& contents, bool ansi) {
    ShownPicture shown;
    AnsiInterpreter interp;
    const auto feed = [&](const std::string& bytes) {
        for (const char c : bytes) {
            ansi_feed(interp, shown.screen, static_cast<std::uint8_t>(c));
            while (shown.screen.cursor.row > kTextAreaRows) {
                ++shown.pushes_below_text_area;
                model_scroll_up(shown.screen, 1, kTextAreaRows, 0x01);
                --shown.screen.cursor.row;
            }
        }
    };
    feed("\x1b[2J");
    const std::vector<std::string> lines = shown_file_lines(contents);
    shown.line_count = lines.size();
    for (const std::string& line : lines) {
        feed(sent_line_text(line, ansi) + "\n\r");
    }
    return shown;
}

struct PictureFile {
    const char* file;
    bool ansi;
};

void PrintTo(const PictureFile& picture, std::ostream* out) { *out << picture.file; }

class DataFilesTitle : public ::testing::TestWithParam<PictureFile> {};

TEST_P(DataFilesTitle, ShowsAsOnePageWithoutScrolling) {
    const std::string contents = read_data_file(GetParam().file);
    ASSERT_FALSE(contents.empty());
    for (const std::size_t length : raw_line_lengths(contents)) EXPECT_LE(length, kLongestLine);
    EXPECT_EQ(contents.find(static_cast<char>(kPageBreak)), std::string::npos) << "forced page pause";

    const ShownPicture shown = show_picture(contents, GetParam().ansi);
    EXPECT_LE(shown.line_count, kMostPictureLines);
    EXPECT_EQ(shown.pushes_below_text_area, 0) << "the picture pushes the cursor under the text area";
}

TEST_P(DataFilesTitle, LeavesRoomForTheProgramsTextAndFillsTheScreen) {
    const ShownPicture shown = show_picture(read_data_file(GetParam().file), GetParam().ansi);
    struct Area {
        int row, first_col, last_col;  // 1-based
    };
    // The title and notice from column 49 on rows 1 and 2; the key prompt
    // from column 26 on row 23.
    for (const Area& area : {Area{1, 49, 80}, Area{2, 49, 80}, Area{23, 26, 80}}) {
        for (int col = area.first_col; col <= area.last_col; ++col) {
            const ScreenCell& cell = cell_at(shown.screen.cells, {col, area.row});
            SCOPED_TRACE("row " + std::to_string(area.row) + " column " + std::to_string(col));
            EXPECT_EQ(cell.ch, ' ');
            EXPECT_EQ(cell.attr & 0x70, 0) << "not on black";
        }
    }
    int drawn_rows = 0;
    for (int row = 1; row <= kTextAreaRows; ++row) {
        if (model_row_text(shown.screen, row).find_first_not_of(' ') != std::string::npos) ++drawn_rows;
    }
    EXPECT_GT(drawn_rows, kTextAreaRows / 2);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, DataFilesTitle,
                         ::testing::Values(PictureFile{"qrvltitl.ans", true}, PictureFile{"qrvltitl.asc", false}),
                         [](const ::testing::TestParamInfo<PictureFile>& param_info) {
                             return std::string(param_info.param.ansi ? "Colour" : "Plain");
                         });

TEST(DataFiles, PlainTitleHoldsNoColourCodes) {
    // The door swallows bytes 225 to 254 even for plain callers, glyphs or not.
    const std::string contents = read_data_file("qrvltitl.asc");
    for (const char c : contents) ASSERT_LT(static_cast<std::uint8_t>(c), kFirstCode);
}

TEST(DataFiles, SampleConfigurationReadsAsDocumented) {
    ConfigValues values;
    ASSERT_TRUE(parse_config(read_data_file("QRVL.CFG"), values));
    EXPECT_EQ(values.game.bbs_name, "Quorvale Test BBS");
    EXPECT_EQ(values.game.sysop_name, "Sysop");
    EXPECT_EQ(values.game.bulletin_plain, "QRVLTOP.TXT");
    EXPECT_EQ(values.game.bulletin_ansi, "QRVLTOP.ANS");
    EXPECT_EQ(values.time_limit, 60);
    EXPECT_EQ(values.game.max_games, 5);
    EXPECT_FALSE(values.force_fossil);
}

// Shipped with every setting commented out, so a game directory seeded from
// data/ plays locally; with the marks taken off, it is a whole league.
TEST(DataFiles, SampleLeagueSettingsAreNoLeagueUntilUncommented) {
    const std::string sample = read_data_file("QRVLNET.CFG");
    EXPECT_FALSE(parse_league_config(sample).present);
    std::string uncommented;
    std::size_t start = 0;
    while (start < sample.size()) {
        const std::size_t end = std::min(sample.find('\n', start), sample.size());
        const std::string line = sample.substr(start, end - start);
        const bool setting = line.size() > 1 && line[0] == ';' && line[1] != ' ';
        uncommented += (setting ? line.substr(1) : line) + "\n";
        start = end + 1;
    }
    const LeagueConfigResult result = parse_league_config(uncommented);
    ASSERT_TRUE(result.ok) << result.bad_key;
    EXPECT_EQ(result.config.self.tag, "ALPHA");
    EXPECT_EQ(result.config.members.size(), 2u);
    EXPECT_EQ(result.config.score_file, kDefaultLeagueScoreFile);
}

}  // namespace
