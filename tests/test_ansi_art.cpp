// Shown files as ANSI art and back: the caller sees the same screens, cell
// for cell, and what an ANSI editor saves is read the way art viewers read it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/ansi_art.h"
#include "door/file_display.h"
#include "platform/ansi_interpreter.h"
#include "platform/files.h"
#include "platform/screen_model.h"
#include "tests/data_files.h"
#include "tests/scenario.h"

namespace {

constexpr ScreenCell kBlank{' ', 0x07};
constexpr int kDoorPageLength = 23;  // the door's screen_rows by default

// What the door puts on a caller's screen (with colour) while it shows a
// file, page by page, and the lowest row the cursor reaches on the way.
struct ShownPages {
    std::vector<ScreenGrid> pages;
    std::vector<int> lines_per_page;
    int lowest_cursor_row = 1;
};

ShownPages show_as_the_door(const std::string& contents, std::uint8_t screen_before = ' ') {
    ShownPages shown;
    ScreenModel model;
    for (auto& row : model.cells) {
        for (ScreenCell& cell : row) cell.ch = screen_before;
    }
    AnsiInterpreter interp;
    const auto feed = [&](const std::string& bytes) {
        for (const char c : bytes) {
            ansi_feed(interp, model, static_cast<std::uint8_t>(c));
            shown.lowest_cursor_row = std::max(shown.lowest_cursor_row, model.cursor.row);
        }
    };
    feed("\x1b[0m\x1b[0;37m");
    int line_count = 0;
    int lines = 0;
    for (const std::string& line : shown_file_lines(contents)) {
        feed(sent_line_text(line, true) + "\n\r");
        ++line_count;
        ++lines;
        if (line.find(static_cast<char>(kPageBreak)) != std::string::npos) line_count = 200;
        if (line_count + 1 < kDoorPageLength) continue;
        shown.pages.push_back(model.cells);
        shown.lines_per_page.push_back(lines);
        feed("\x1b[0m\x1b[2J\x1b[0m\x1b[0;37m");
        line_count = 0;
        lines = 0;
    }
    if (lines > 0 || shown.pages.empty()) {
        shown.pages.push_back(model.cells);
        shown.lines_per_page.push_back(lines);
    }
    return shown;
}

bool blank_row(const ScreenRow& row) {
    return std::all_of(row.begin(), row.end(), [](const ScreenCell& cell) { return cell == kBlank; });
}

void trim(std::vector<ScreenRow>& rows) {
    while (!rows.empty() && blank_row(rows.back())) rows.pop_back();
}

// Pages as one tall picture: 25 rows each, one below the other.
std::vector<ScreenRow> stacked(const std::vector<ScreenGrid>& pages) {
    std::vector<ScreenRow> rows;
    for (const ScreenGrid& page : pages) rows.insert(rows.end(), page.begin(), page.end());
    trim(rows);
    return rows;
}

// ANSI art fed to the plain ANSI.SYS interpreter; rows that scroll off the
// top are kept, so that a picture taller than the screen can be compared. A
// last glyph in the bottom right corner scrolls in a row below the picture,
// which is not kept.
std::vector<ScreenRow> art_on_the_interpreter(const std::string& art) {
    AnsiInterpreter interp;
    ScreenModel model;
    std::vector<ScreenRow> rows;
    bool ended_by_wrap = false;
    for (const char c : art.substr(0, art.find('\x1a'))) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool glyph = interp.state == AnsiInterpreter::State::ground && byte != 27 && byte != '\r' &&
                           byte != '\n' && byte != '\b' && byte != '\t' && byte != 7;
        const bool line_feed = interp.state == AnsiInterpreter::State::ground && byte == '\n';
        const bool wraps = glyph && model.cursor.column == kScreenColumns;
        const bool scrolls = model.cursor.row == kScreenRows && (line_feed || wraps);
        if (scrolls) rows.push_back(row_at(model.cells, 1));
        if (glyph || line_feed) ended_by_wrap = scrolls && wraps;
        ansi_feed(interp, model, byte);
    }
    rows.insert(rows.end(), model.cells.begin(), model.cells.end() - (ended_by_wrap ? 1 : 0));
    trim(rows);
    return rows;
}

std::string cell_text(const ScreenCell& cell) {
    return "'" + std::string(1, static_cast<char>(cell.ch)) + "' (" + std::to_string(cell.ch) + ") attr " +
           std::to_string(cell.attr);
}

// Reports the first cell of each row that differs.
void expect_same_rows(const std::vector<ScreenRow>& actual, const std::vector<ScreenRow>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << "rows";
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const ScreenCell& got = cell_at(actual[r], column);
            const ScreenCell& want = cell_at(expected[r], column);
            if (got == want) continue;
            ADD_FAILURE() << "row " << r + 1 << " column " << column << ": " << cell_text(got) << ", wanted "
                          << cell_text(want);
            break;
        }
    }
}

std::uint16_t number_at(const std::string& record, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(record[offset]) |
                                      static_cast<std::uint8_t>(record[offset + 1]) << 8);
}

// A SAUCE record (and comment block) for art made by another program.
std::string sauce(std::uint8_t data_type, std::uint8_t file_type, std::uint16_t width, std::uint8_t flags = 0,
                  const std::vector<std::string>& comments = {}) {
    std::string block;
    if (!comments.empty()) {
        block = "COMNT";
        for (const std::string& comment : comments) block += comment + std::string(64 - comment.size(), ' ');
    }
    std::string record(128, ' ');
    record.replace(0, 7, "SAUCE00");
    record.replace(82, 8, "19960101");
    record.replace(90, 4, std::string(4, '\0'));
    record[94] = static_cast<char>(data_type);
    record[95] = static_cast<char>(file_type);
    record[96] = static_cast<char>(width & 0xFF);
    record[97] = static_cast<char>(width >> 8);
    record.replace(98, 6, std::string(6, '\0'));
    record[104] = static_cast<char>(comments.size());
    record[105] = static_cast<char>(flags);
    record.replace(106, 22, std::string(22, '\0'));
    return "\x1a" + block + record;
}

// ---- Shown files through ANSI art and back ----

// A shown file through ANSI art and back: the caller sees the same pages.
void expect_round_trip(const std::string& original, const std::string& title) {
    const ShownPages before = show_as_the_door(original);

    const ArtConversion art = shown_text_as_ansi_art(original, title, "20261216");
    ASSERT_TRUE(art.ok) << art.error;
    // The art by itself shows the door's pages, one 25-row screen each.
    expect_same_rows(art_on_the_interpreter(art.bytes), stacked(before.pages));

    const ArtConversion back = ansi_art_text_as_shown_file(art.bytes);
    ASSERT_TRUE(back.ok) << back.error;
    // It clears the screen itself, so whatever was there before is gone.
    const ShownPages after = show_as_the_door(back.bytes, '#');
    ASSERT_EQ(after.pages.size(), before.pages.size());
    for (std::size_t page = 0; page < before.pages.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        expect_same_rows({after.pages[page].begin(), after.pages[page].end()},
                         {before.pages[page].begin(), before.pages[page].end()});
        // Every page fits before the door's own page prompt would come.
        EXPECT_LE(after.lines_per_page[page], kDoorPageLength - 2);
    }
    // The door's local screen scrolls when the cursor goes below row 23.
    EXPECT_LE(after.lowest_cursor_row, kTextAreaRows);
    for (const std::size_t length : raw_line_lengths(back.bytes)) EXPECT_LE(length, kLongestLine);
}

class DataFileRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(DataFileRoundTrip, GivesTheSameScreensCellForCell) { expect_round_trip(read_data_file(GetParam()), GetParam()); }

INSTANTIATE_TEST_SUITE_P(AnsiArt, DataFileRoundTrip,
                         ::testing::Values("qrvltitl.ans", "qrvltitl.asc", "instruct.qrv", "shftstle.qrv", "QRVL.ANS",
                                           "QRVL.ASC"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             std::string name;
                             for (const char c : std::string(param_info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Small shown files whose colours and places are awkward to carry over.
struct ShownFixture {
    const char* name;
    std::string contents;
};

void PrintTo(const ShownFixture& fixture, std::ostream* out) { *out << fixture.name; }

class FixtureRoundTrip : public ::testing::TestWithParam<ShownFixture> {};

TEST_P(FixtureRoundTrip, GivesTheSameScreensCellForCell) { expect_round_trip(GetParam().contents, "fixture"); }

INSTANTIATE_TEST_SUITE_P(
    AnsiArt, FixtureRoundTrip,
    ::testing::Values(
        // Blinking stops while the bright colour stays.
        ShownFixture{"BlinkOffSameColour", "\xfa\xed" "A\xf9\xed" "B"},
        // Blanks on a coloured background, plain blanks between coloured cells.
        ShownFixture{"ColouredAndPlainBlanks", "\xf2   \xf9 x  \xf3 \xe9 \xf1    y"},
        // A coloured row to column 80 runs on into the next row.
        ShownFixture{"FullWidthRowInColour", "\xf1\xef" + std::string(80, '=') + "\r\n\xe4tail"},
        // Drawn below the first screen of art, where a terminal scrolls in
        // new rows in the colour in force.
        ShownFixture{"FullWidthRowOnTheSecondPage", "x\xfb\r\n\xf1\xef" + std::string(80, '=') + "\r\n\xe4tail"},
        // So many colour changes on rows 22 and 23 that a line of the door's
        // format ends in the middle of row 23.
        ShownFixture{"BusyBottomRows", [] {
                         std::string text;
                         for (const int row : {22, 23}) {
                             text += "\x1b[" + std::to_string(row) + ";1H";
                             for (int column = 1; column < 80; ++column) text += column % 2 ? "\xe1X" : "\xeeY";
                             text += "\x1b[1;1H\r\n";
                         }
                         return text;
                     }()},
        // A screen cleared to blue, rows 24 and 25 too.
        ShownFixture{"ClearedInColour", "\xf2\xfe\xefon blue\r\n\xe4\xf7" "and brown"},
        ShownFixture{"ClearedInColourTwoPages", "\xf2\xfe\xefone\xfb\r\n\xf3\xfe\xe4two"},
        ShownFixture{"BottomRowColouredToTheEdge", "\x1b[23;1H\xf5\xfd\x1b[1;1H"},
        ShownFixture{"ClearToEndOfLineInColour", "\x1b[5;5H\xf4\xfd\r\nnext"},
        // A page ending in colour; the door's prompt sets the plain colour.
        ShownFixture{"ColourAcrossAPageBreak", "\xf2\xefone\xfb\r\ntwo\r\n\xe3three"},
        // Blank pages between drawn ones stay in the art as blank rows.
        ShownFixture{"BlankPagesBetween", "\xe4one\xfb\r\n\xfb\r\n\xfb\r\n\xe2two"},
        // The door pauses on its own after 22 lines.
        ShownFixture{"PagesByLineCount", [] {
                         std::string text;
                         for (int i = 1; i <= 30; ++i) text += static_cast<char>(225 + i % 16) + ("line " + std::to_string(i)) + "\r\n";
                         return text;
                     }()},
        ShownFixture{"EmptyFile", ""}),
    [](const ::testing::TestParamInfo<ShownFixture>& param_info) { return std::string(param_info.param.name); });

TEST(AnsiArt, EndsWithASauceRecordOfEightyColumnAnsi) {
    const ArtConversion art = shown_text_as_ansi_art(read_data_file("instruct.qrv"), "instruct.qrv", "20261216");
    ASSERT_TRUE(art.ok) << art.error;
    ASSERT_GT(art.bytes.size(), 129u);
    const std::string record = art.bytes.substr(art.bytes.size() - 128);
    const std::string body = art.bytes.substr(0, art.bytes.size() - 129);
    EXPECT_EQ(art.bytes[art.bytes.size() - 129], '\x1a');
    EXPECT_EQ(body.find('\x1a'), std::string::npos);
    EXPECT_EQ(record.substr(0, 7), "SAUCE00");
    EXPECT_EQ(record.substr(7, 35), "instruct.qrv" + std::string(23, ' '));
    EXPECT_EQ(record.substr(82, 8), "20261216");
    EXPECT_EQ(static_cast<std::uint32_t>(number_at(record, 90) | number_at(record, 92) << 16), body.size());
    EXPECT_EQ(record[94], 1);  // character
    EXPECT_EQ(record[95], 1);  // ANSi
    EXPECT_EQ(number_at(record, 96), 80);
    EXPECT_EQ(static_cast<std::size_t>(number_at(record, 98)), art_on_the_interpreter(art.bytes).size());
    EXPECT_EQ(record[104], 0);  // no comments
    // Lines end with CR LF, and only code page 437 text and SGR colours are used.
    for (std::size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && body[at - 1] == '\r') << "a bare line feed at byte " << at;
    }
    for (std::size_t at = body.find('\x1b'); at != std::string::npos; at = body.find('\x1b', at + 1)) {
        const std::size_t end = body.find_first_not_of("0123456789;", at + 2);
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(std::string("mCK").find(body[end]), std::string::npos) << body.substr(at, end - at + 1);
    }
}

// Lines of nothing but a page break: each one a page of its own.
std::string page_breaks(std::size_t pages, const std::string& on_each_page = "") {
    std::string text;
    for (std::size_t i = 0; i < pages; ++i) text += on_each_page + "\xfb\r\n";
    return text;
}

TEST(AnsiArt, SauceLineCountStopsAtItsLargest) {
    // 2,700 pages of one drawn row: 67,476 rows of art, more than the
    // record's 16 bits hold.
    const ArtConversion art = shown_text_as_ansi_art(page_breaks(2700, "x"), "pages", "20261216");
    ASSERT_TRUE(art.ok) << art.error;
    EXPECT_EQ(number_at(art.bytes.substr(art.bytes.size() - 128), 98), 0xFFFF);
}

// The conversion's memory follows one page, not the pages drawn: a child
// converts 256 KiB of page breaks (87,381 pages, which took some 860 MB when
// every page's screen was kept) and reports how far its peak resident memory
// grew. Under the sanitizers that includes the freed blocks they hold back
// (a few small ones for each page); outside them the child's address space
// is also capped, so that a conversion that keeps its pages ends at once.
TEST(AnsiArt, PagesDrawnOneAtATimeInLittleMemory) {
    const std::string contents = page_breaks((std::size_t{256} << 10) / 3);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
#ifndef __SANITIZE_ADDRESS__
        long pages_mapped = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages_mapped) != 1) pages_mapped = 0;
            std::fclose(statm);
        }
        const rlimit cap{static_cast<rlim_t>(pages_mapped * sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20), RLIM_INFINITY};
        if (pages_mapped == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
#endif
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::size_t art_size = 0;
        write_shown_text_as_ansi_art(contents, "pages", "20261216", [&](const std::string& piece) {
            art_size += piece.size();
            return true;
        });
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long figures[2] = {after.ru_maxrss - before.ru_maxrss, static_cast<long>(art_size)};
        const bool sent = write(report[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        _exit(sent ? 0 : 3);
    }
    close(report[1]);
    long figures[2] = {-1, -1};
    const bool got = read(report[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    ASSERT_TRUE(got);
#ifdef __SANITIZE_ADDRESS__
    constexpr long kMostKib = 64 * 1024;
#else
    constexpr long kMostKib = 8 * 1024;
#endif
    EXPECT_LT(figures[0], kMostKib) << "KiB more resident memory at the peak";
    EXPECT_EQ(figures[1], 129) << "every page is blank: the art is only its end and SAUCE record";
}

// ---- What ANSI editors save ----

struct ArtCase {
    const char* name;
    std::string art;
    // Expected text from a place of the first screen, each cell in one attribute.
    int row;
    int column;
    std::string text;
    std::uint8_t attr;
};

void PrintTo(const ArtCase& art_case, std::ostream* out) { *out << art_case.name; }

class EditorArt : public ::testing::TestWithParam<ArtCase> {};

TEST_P(EditorArt, ShowsAsAnArtViewerDrawsIt) {
    const ArtCase& c = GetParam();
    const ArtConversion door = ansi_art_text_as_shown_file(c.art);
    ASSERT_TRUE(door.ok) << door.error;
    const ScreenGrid screen = show_as_the_door(door.bytes).pages.at(0);
    ScreenGrid expected{};
    for (std::size_t i = 0; i < c.text.size(); ++i) {
        const int column = c.column + static_cast<int>(i);
        const ScreenPos at{(column - 1) % kScreenColumns + 1, c.row + (column - 1) / kScreenColumns};
        cell_at(expected, at) = ScreenCell{static_cast<std::uint8_t>(c.text[i]), c.attr};
    }
    expect_same_rows({screen.begin(), screen.end()}, {expected.begin(), expected.end()});
}

const std::string kComment = "drawn for the door";

INSTANTIATE_TEST_SUITE_P(
    AnsiArt, EditorArt,
    ::testing::Values(
        ArtCase{"SauceAndCommentsLeftOut", "Hi\r\n" + sauce(1, 1, 80, 0, {kComment, kComment}), 1, 1, "Hi", 0x07},
        ArtCase{"EndOfFileMarkWithoutSauce", "Hi\x1a" "after", 1, 1, "Hi", 0x07},
        ArtCase{"SeveralParameters", "\x1b[0;1;5;33;44mX", 1, 1, "X", 0x9E},
        // Colour lists of any length, as art editors write them.
        ArtCase{"LongColourList", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;5;33;44mX", 1, 1, "X", 0x9E},
        ArtCase{"HundredColourParameters", [] {
                    std::string art = "\x1b[";
                    for (int i = 0; i < 24; ++i) art += "1;5;32;";
                    return art + "0;36;41mX";
                }(), 1, 1, "X", 0x43},
        ArtCase{"BoldAndBlinkOnTheirOwn", "\x1b[5m\x1b[1m\x1b[32mOK", 1, 1, "OK", 0x8A},
        ArtCase{"IntensityAndDefaultsOff", "\x1b[1;5;31;42m\x1b[22;25;39;49mab", 1, 1, "ab", 0x07},
        ArtCase{"BrightForegroundNumbers", "\x1b[96;41mhey", 1, 1, "hey", 0x4B},
        ArtCase{"CursorForwardForBlanks", "\x1b[12C\x1b[1;37mdoor", 1, 13, "door", 0x0F},
        ArtCase{"ClearAndHomeFirst", "old\x1b[2J\x1b[Hnew", 1, 1, "new", 0x07},
        ArtCase{"CursorPlacedAndMovedBack", "\x1b[5;10Habc\x1b[3DX", 5, 10, "Xbc", 0x07},
        ArtCase{"RowWrapsAtColumnEighty", std::string(80, '=') + "next", 1, 1, std::string(80, '=') + "next", 0x07},
        ArtCase{"LineFeedAloneEndsARow", "\n\nthird", 3, 1, "third", 0x07},
        ArtCase{"EraseToEndOfLineInColour", "\x1b[3;1H\x1b[44m\x1b[K", 3, 1, std::string(80, ' '), 0x17},
        // The last cell of row 23 cannot take a glyph, but a blank in colour.
        ArtCase{"BarAcrossTheBottomRow", "\x1b[23;1H\x1b[41m" + std::string(80, ' '), 23, 1, std::string(80, ' '), 0x47},
        ArtCase{"ModesThatDrawNothing", "\x1b[?7h\x1b[?25lok", 1, 1, "ok", 0x07}),
    [](const ::testing::TestParamInfo<ArtCase>& param_info) { return std::string(param_info.param.name); });

TEST(AnsiArt, PictureTallerThanAScreenBecomesPages) {
    // Rows 24 and 25 of each screen are left to the status bar.
    std::string art;
    for (int row = 1; row <= 30; ++row) {
        if (row % 25 < 24 && row % 25 > 0) art += "\x1b[1;3" + std::to_string(row % 8) + "mrow " + std::to_string(row);
        art += "\r\n";
    }
    const ArtConversion door = ansi_art_text_as_shown_file(art);
    ASSERT_TRUE(door.ok) << door.error;
    const ShownPages shown = show_as_the_door(door.bytes);
    ASSERT_EQ(shown.pages.size(), 2u);
    EXPECT_EQ(model_row_text({shown.pages[0], {}, {}}, 23).substr(0, 7), "row 23 ");
    EXPECT_EQ(model_row_text({shown.pages[1], {}, {}}, 5).substr(0, 7), "row 30 ");
    EXPECT_EQ(cell_at(shown.pages[1], {1, 5}).attr, 0x0B);  // 30 % 8 = 6: ANSI cyan, bright
    EXPECT_EQ(model_row_text({shown.pages[1], {}, {}}, 6), std::string(80, ' '));
}

struct RefusedArt {
    const char* name;
    std::string art;
    std::string says;
};

void PrintTo(const RefusedArt& refused, std::ostream* out) { *out << refused.name; }

class RefusedEditorArt : public ::testing::TestWithParam<RefusedArt> {};

TEST_P(RefusedEditorArt, SaysWhatTheDoorCannotShow) {
    const ArtConversion door = ansi_art_text_as_shown_file(GetParam().art);
    EXPECT_FALSE(door.ok);
    EXPECT_TRUE(door.bytes.empty());
    EXPECT_NE(door.error.find(GetParam().says), std::string::npos) << door.error;
    EXPECT_EQ(door.error.find('\n'), std::string::npos) << "one line";
}

// Each cell changes colour, background and blinking: more bytes than a
// screen's worth of the door's lines holds.
std::string busy_colours() {
    std::string art;
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column < 80; ++column) art += column % 2 ? "\x1b[0;1;5;33;44mX" : "\x1b[0;34;42mY";
        art += "\r\n";
    }
    return art;
}

INSTANTIATE_TEST_SUITE_P(
    AnsiArt, RefusedEditorArt,
    ::testing::Values(RefusedArt{"PaletteColour", "\x1b[38;5;202mX", "ESC[38;5;202m at row 1, column 1"},
                      RefusedArt{"TrueColour", "ab\x1b[1;255;0;0tX", "ESC[1;255;0;0t at row 1, column 3"},
                      RefusedArt{"GlyphTakenByAColourCode", "\x1b[2;5H\xfe", "glyph 254 at row 2, column 5 is read by the door"},
                      RefusedArt{"Bell", "\a", "bell"},
                      RefusedArt{"RowUnderTheStatusBar", "\x1b[24;1Hx", "row 24 of screen 1"},
                      RefusedArt{"SecondScreenUnderTheStatusBar", "\x1b[50;1Hx", "row 25 of screen 2"},
                      RefusedArt{"LastCellOfTheTextArea", "\x1b[23;80Hx", "row 23 of screen 1 is drawn to column 80"},
                      RefusedArt{"WiderThanTheScreen", "x" + sauce(1, 1, 160), "160 columns"},
                      RefusedArt{"BinaryText", "x" + sauce(5, 80, 0), "data type 5"},
                      RefusedArt{"IceColours", "\x1b[5;44mx" + sauce(1, 1, 80, 1), "iCE colours"},
                      RefusedArt{"IceColoursSwitchedOn", "\x1b[?33h\x1b[5;44mx", "iCE colours"},
                      RefusedArt{"TooManyColourChanges", busy_colours(), "screen 1 takes"},
                      // Nothing is left out or read as something else.
                      RefusedArt{"LongListWithAPaletteColour", "\x1b[" + std::string(80, '0') + ";38;5;1mX",
                                 "ESC[" + std::string(53, '0') + "... at row 1, column 1"},
                      RefusedArt{"EscapeWithoutBracket", "ab\x1b" "cX", "ESC c at row 1, column 3"},
                      RefusedArt{"SubParameters", "\x1b[38:5:202mX", "ESC[38:5:202m at row 1, column 1"},
                      RefusedArt{"IntermediateByte", "\x1b[2;5H\x1b[0 q", "ESC[0 q at row 2, column 5"},
                      RefusedArt{"NumberPastTheLargest", "x\x1b[99999999999C", "ESC[99999999999C at row 1, column 2"},
                      RefusedArt{"LineEndInsideASequence", "\x1b[3;4H\x1b[1;\r\n31mX",
                                 "ESC[1; at row 3, column 4 is broken off by byte 13"},
                      RefusedArt{"ArtEndsInsideASequence", "x\x1b[1;3", "ESC[1;3 at row 1, column 2 is where the art ends"},
                      RefusedArt{"ArtEndsAfterEscape", "xy\x1b", "ESC at row 1, column 3 is where the art ends"}),
    [](const ::testing::TestParamInfo<RefusedArt>& param_info) { return std::string(param_info.param.name); });

TEST(AnsiArt, IceFlagWithoutBlinkingCellsIsNoHindrance) {
    EXPECT_TRUE(ansi_art_text_as_shown_file("\x1b[44mx" + sauce(1, 1, 80, 1)).ok);
}

// A file larger than the door reads is refused whole, never cut (with it
// its SAUCE record); one of exactly that size is converted.
class AnsiArtFile : public GameDirectory {};

TEST_F(AnsiArtFile, LargerThanTheReadLimitIsRefused) {
    const auto art_of_size = [](std::size_t size) {
        const std::string record = sauce(1, 1, 80);
        std::string art = "x\x1a";
        return art + std::string(size - art.size() - record.size(), '\0') + record;
    };
    write_file("limit.ans", art_of_size(kFileReadLimit));
    const ArtConversion at_limit = ansi_art_as_shown_file("limit.ans");
    EXPECT_TRUE(at_limit.ok) << at_limit.error;

    const std::string refusal = "Cannot convert big.ans: it is larger than 4 MiB, the most the door reads of a file.";
    write_file("big.ans", art_of_size(kFileReadLimit + 1));
    for (const ArtConversion& big : {ansi_art_as_shown_file("big.ans"), shown_file_as_ansi_art("big.ans")}) {
        EXPECT_FALSE(big.ok);
        EXPECT_TRUE(big.bytes.empty());
        EXPECT_EQ(big.error, refusal);
    }
    bool handed_over = false;
    const ArtConversion streamed = write_shown_file_as_ansi_art("big.ans", [&](const std::string&) {
        handed_over = true;
        return true;
    });
    EXPECT_EQ(streamed.error, refusal);
    EXPECT_FALSE(handed_over);
}

TEST(AnsiArt, FilesAreReadByPath) {
    const std::string path = (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "qrvltitl.ans").string();
    const ArtConversion art = shown_file_as_ansi_art(path);
    ASSERT_TRUE(art.ok) << art.error;
    EXPECT_EQ(art.bytes.substr(art.bytes.size() - 128 + 7, 12), "qrvltitl.ans");

    const ArtConversion missing = ansi_art_as_shown_file("no-such-picture.ans");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Cannot read no-such-picture.ans: No such file or directory");
    EXPECT_FALSE(shown_file_as_ansi_art("no-such-screen.qrv").ok);
}

}  // namespace
