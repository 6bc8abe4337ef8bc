// The sysop's check of the shared files: each kind of damage in a slot or the
// score file, the repair with its backup copies, and the check's place in
// line for the lock.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "door/lock.h"
#include "game/config.h"
#include "tools/file_check.h"
#include "game/game_file.h"
#include "game/scores.h"
#include "platform/files.h"
#include "tests/file_opens.h"
#include "tests/lock_holding_node.h"
#include "tests/scratch_disk.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

// A game in play as the door leaves it after a few turns.
GameRecord game_after_a_few_turns() {
    // Every value set here lies inside the range the check accepts. The damage tests rely on that:
    // they spoil one field of this record and expect exactly one line of damage, so a bad value
    // here would add a second line to each case.
    GameRecord record = new_game_record("Ann Lee");
    record.player2 = "Bob Gray";
    record.last_played = "03/07/1994";
    record.move_number = 3;
    record.turn = 2;
    record.shift_style = 3;
    cell(record, 1, 5) = 1;
    cell(record, 2, 1) = 2;
    record.message = "Your move!";
    return record;
}

// Where the record's bytes lie (offsets of the slot layout).
constexpr std::size_t kPlayer1At = 0;
// Each text field is a length byte followed by its full capacity, so player 2 starts at 0 + 1 + 30
// = 31, the date at 31 + 31 = 62 and the turn at 62 + 1 + 10 = 73. The 27 cells run from 75 to
// 101, and the message's 71 bytes end the 176-byte record.
constexpr std::size_t kPlayer2At = 31;
constexpr std::size_t kLastPlayedAt = 62;
constexpr std::size_t kTurnAt = 73;
constexpr std::size_t kCellsAt = 75;
constexpr std::size_t kStyleAt = 102;
constexpr std::size_t kStatusAt = 103;
constexpr std::size_t kMessageAt = 105;

using Spoil = std::function<void(RecordBytes&)>;

// Offset and value are captured by copy, so the returned function can be stored in a case table
// and run long after this call has ended.
Spoil set_byte(std::size_t at, std::uint8_t value) {
    return [=](RecordBytes& bytes) { bytes[at] = value; };
}

// Writes the length byte and then the characters. Bytes of a longer old date stay behind the new
// text, where the length byte hides them. The text must be 10 characters at most, because nothing
// here stops a longer one from running into the turn byte at 73.
Spoil set_date(const std::string& text) {
    return [=](RecordBytes& bytes) {
        bytes[kLastPlayedAt] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), bytes.begin() + kLastPlayedAt + 1);
    };
}

// The record is encoded first and spoiled afterwards, because some damage exists only in the
// bytes: a length byte of 200 in front of a 30-character field cannot be expressed as a
// GameRecord.
RecordBytes spoiled(const GameRecord& record, const Spoil& spoil) {
    RecordBytes bytes = encode_record(record);
    spoil(bytes);
    return bytes;
}

// Each line gets its own newline and no lines give an empty string, so comparing the result with
// "" asserts that nothing was reported.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The search runs over the joined text, so the wanted text may span several lines. It then also
// proves that those lines follow one another directly and in that order.
bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    return joined(lines).find(text) != std::string::npos;
}

// The February cases cover the leap year rule: 1996 divides by 4, 1900 divides by 100 and is
// refused, 2000 divides by 400 and is accepted. The form is exact too, so a sign, a short field or
// a trailing blank is refused.
TEST(FileCheck, DatesAreMonthDayYearOfDaysThatExist) {
    struct Case {
        const char* text;
        bool date;
    };
    const std::vector<Case> cases = {
        {"03/07/1994", true},  {"12/31/1999", true},  {"01/01/2000", true},   {"02/29/1996", true},
        {"02/29/2000", true},  {"02/29/1900", false}, {"02/30/1994", false},  {"04/31/1994", false},
        {"13/07/1994", false}, {"00/07/1994", false}, {"03/00/1994", false},  {"03/07/0000", false},
        {"3/7/1994", false},   {"03-07-1994", false}, {"03/07/94", false},    {"03/07/1994 ", false},
        {"Never", false},      {"", false},           {"0a/07/1994", false},  {"-3/07/1994", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_date_text(c.text), c.date) << c.text;
}

// One field spoiled in a real record: the damage is found, once, in words
// that name the game and the field.
TEST(FileCheck, EachKindOfSlotDamageIsFound) {
    struct Case {
        const char* what;
        Spoil spoil;
        const char* found;
    };
    // Most numbers sit just outside the accepted range, such as 31 for a 30-character name. Cells
    // count from zero in the bytes and from one in the words: offset 9 + 4 = 13 is board 2 cell 5,
    // and offset 26 is board 3 cell 9. Two bad cells share one line, and a control byte in a date
    // is reported as a blank, so it does not reach the sysop's terminal.
    const std::vector<Case> cases = {
        {"player 1's length", set_byte(kPlayer1At, 31), "the length byte of player 1's name is 31, past the 30"},
        {"player 2's length", set_byte(kPlayer2At, 200), "the length byte of player 2's name is 200, past the 30"},
        {"date's length", set_byte(kLastPlayedAt, 11), "the length byte of the date last played is 11, past the 10"},
        {"message's length", set_byte(kMessageAt, 71), "the length byte of the message is 71, past the 70"},
        {"a cell", set_byte(kCellsAt + 9 + 4, 3), "cells that are not 0, 1 or 2: board 2 cell 5 holds 3."},
        {"two cells", [](RecordBytes& b) { b[kCellsAt] = 9; b[kCellsAt + 26] = 255; },
         "board 1 cell 1 holds 9, board 3 cell 9 holds 255."},
        {"turn 0", set_byte(kTurnAt, 0), "the turn is 0, not 1 or 2."},
        {"turn 3", set_byte(kTurnAt, 3), "the turn is 3, not 1 or 2."},
        {"style 0", set_byte(kStyleAt, 0), "the shift style 0 is unknown"},
        {"style 5", set_byte(kStyleAt, 5), "the shift style 5 is unknown"},
        {"status 6", set_byte(kStatusAt, 6), "the status 6 is unknown"},
        {"impossible date", set_date("02/30/1994"), "the date last played, \"02/30/1994\", is not a date."},
        {"no date", set_date("Yesterday"), "the date last played, \"Yesterday\", is not a date."},
        {"empty date", set_date(""), "the date last played, \"\", is not a date."},
        {"control bytes", set_date("\x1b[2J"), "the date last played, \" [2J\", is not a date."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 7 is only a label for the message. The slot is passed in as bytes, so no game file
        // is needed here.
        const std::vector<std::string> damage = slot_damage(7, spoiled(game_after_a_few_turns(), c.spoil));
        // This has to stop the test on a wrong count, because the next lines read damage[0], which
        // does not exist when nothing was found.
        ASSERT_EQ(damage.size(), 1u) << joined(damage);
        EXPECT_TRUE(damage[0].starts_with("Game #7: ")) << damage[0];
        EXPECT_NE(damage[0].find(c.found), std::string::npos) << damage[0];
    }
}

TEST(FileCheck, GamesAsTheDoorLeavesThemAndFreeSlotsAreNotDamaged) {
    // A finished game stays in its slot with a status other than that of a game in play and a
    // count of result views, and neither may be taken for damage.
    GameRecord finished = game_after_a_few_turns();
    finished.status = static_cast<std::uint8_t>(GameStatus::resigned);
    finished.result_views = 1;
    GameRecord full_texts = game_after_a_few_turns();
    // Exactly 30 and 70 characters fill the fields to the brim. Together with the lengths 31 and
    // 71 refused in the damage test, they fix the limit from both sides.
    full_texts.player1 = std::string(30, 'a');
    full_texts.message = std::string(70, 'm');
    for (const GameRecord& record : {game_after_a_few_turns(), new_game_record("Ann Lee"), finished, full_texts}) {
        EXPECT_EQ(joined(slot_damage(1, encode_record(record))), "");
    }
    // A free slot's other bytes mean nothing, whatever they hold; player 1
    // is read name-cased, as the game reads it.
    const auto everything_spoiled = [](RecordBytes& bytes) {
        // 250 is past the capacity of every text field, and the 99 on the next line is no valid
        // turn, cell, style or status. In a slot that is in use each of these would be reported,
        // so silence shows that the name alone decides.
        for (const std::size_t at : {kPlayer2At, kLastPlayedAt, kMessageAt}) bytes[at] = 250;
        for (const std::size_t at : {kTurnAt, kCellsAt, kStyleAt, kStatusAt}) bytes[at] = 99;
    };
    for (const char* waiting : {"Waiting", "WAITING", "waiting"}) {
        GameRecord freed = game_after_a_few_turns();
        freed.player1 = waiting;
        EXPECT_EQ(joined(slot_damage(1, spoiled(freed, everything_spoiled))), "") << waiting;
    }
}

// --- The score file --------------------------------------------------------

const ScoreTable kScores = {
    {"Ann Lee", "03/07/1994", 5},
    {"Bob Gray", "01/02/1994", 3},
    {"Cy Dee", "02/28/1994", 1},
};

// Keeps the table's order, so a comparison checks which entries survived and that they were not
// rearranged.
std::vector<std::string> names_of(const ScoreTable& table) {
    std::vector<std::string> names;
    for (const ScoreEntry& entry : table) names.push_back(entry.name);
    return names;
}

TEST(FileCheck, EachKindOfScoreDamageIsFoundAndItsEntryLeftOut) {
    const std::string good = score_file_text(kScores);

    // The expected texts are fragments, looked up inside the reported lines; only the number of
    // lines, their order and the kept names are compared exactly.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> found;  // one line each, in order
        std::vector<std::string> kept;
    };
    // Scores are replaced together with the line breaks around them, so that a 3 inside a date is
    // not hit. 2147483648 is one more than a signed 32-bit number holds. The cut at find + 8 keeps
    // "Cy Dee" and its CR LF, and the cut of 5 bytes removes "---" and its CR LF. An entry cut
    // short by the end of the file yields one line, without a second one about the end marker.
    const std::vector<Case> cases = {
        {"undamaged", good, {}, {"Ann Lee", "Bob Gray", "Cy Dee"}},
        {"blanks and a plus sign the reader lets pass",
         replaced(replaced(good, "\r\n3\r\n", "\r\n +3 \r\n"), "02/28/1994", "02/28/1994  "), {},
         {"Ann Lee", "Bob Gray", "Cy Dee"}},
        {"score not a number", replaced(good, "\r\n3\r\n", "\r\nthree\r\n"),
         {"SCOREDAT.QRV line 5: the score \"three\" of Bob Gray is not a number."}, {"Ann Lee", "Cy Dee"}},
        {"score with more after it", replaced(good, "\r\n3\r\n", "\r\n3 points\r\n"),
         {"line 5: the score \"3 points\" of Bob Gray is not a number."}, {"Ann Lee", "Cy Dee"}},
        {"score past 32 bits", replaced(good, "\r\n5\r\n", "\r\n2147483648\r\n"),
         {"line 2: the score \"2147483648\" of Ann Lee is not a number."}, {"Bob Gray", "Cy Dee"}},
        {"impossible date", replaced(good, "02/28/1994", "02/30/1994"),
         {"line 9: the date \"02/30/1994\" of Cy Dee is not a date."}, {"Ann Lee", "Bob Gray"}},
        {"date not a date", replaced(good, "03/07/1994", "Sunday"),
         {"line 3: the date \"Sunday\" of Ann Lee is not a date."}, {"Bob Gray", "Cy Dee"}},
        {"two lines of one entry", replaced(replaced(good, "\r\n3\r\n", "\r\nx\r\n"), "01/02/1994", "1/2/1994"),
         {"line 5: the score \"x\"", "line 6: the date \"1/2/1994\""}, {"Ann Lee", "Cy Dee"}},
        {"entry cut by the end of the file", good.substr(0, good.find("Cy Dee") + 8),
         {"line 7: the entry of \"Cy Dee\" is cut short by the end of the file."}, {"Ann Lee", "Bob Gray"}},
        {"entry cut by the end marker", replaced(good, "1\r\n02/28/1994\r\n", ""),
         {"line 7: the entry of \"Cy Dee\" is cut short by the \"---\" line."}, {"Ann Lee", "Bob Gray"}},
        {"no end marker", good.substr(0, good.size() - 5),
         {"SCOREDAT.QRV: the file ends without its \"---\" line."}, {"Ann Lee", "Bob Gray", "Cy Dee"}},
        {"empty file", "", {"the file ends without its \"---\" line."}, {}},
        {"no entries", "---\r\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScoreFileCheck check = check_score_text(c.text);
        // The loop below uses one index for both lists, so unequal lengths must end the test here.
        ASSERT_EQ(check.damage.size(), c.found.size()) << joined(check.damage);
        for (std::size_t k = 0; k < c.found.size(); ++k) {
            EXPECT_NE(check.damage[k].find(c.found[k]), std::string::npos) << check.damage[k];
        }
        // An entry with two damaged lines is reported twice but dropped once, and a file without
        // its end marker still keeps all its whole entries. The kept list is therefore checked
        // apart from the damage.
        EXPECT_EQ(names_of(check.kept), c.kept);
    }

}

// The table has room for 50: the game never reads the 51st, and a repair
// drops every entry past the 50th. They are counted, three lines each, up to
// the "---" or the end of the file.
TEST(FileCheck, EntriesPastTheTablesRoomAreCountedExactly) {
    // Leaves out the "---" line, so each case decides whether the file ends properly.
    const auto entries = [](int count) {
        std::string text;
        for (int k = 1; k <= count; ++k) text += "Player " + std::to_string(k) + "\r\n1\r\n03/07/1994\r\n";
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        std::string found;
        std::size_t entries;
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"50", entries(50) + "---\r\n", "", 50, 50},
        {"51", entries(51) + "---\r\n", "SCOREDAT.QRV lines 151 to 153: 1 entry past the 50 the game keeps.\n", 51,
         50},
        {"60", entries(60) + "---\r\n", "SCOREDAT.QRV lines 151 to 180: 10 entries past the 50 the game keeps.\n",
         60, 50},
        {"60 with no \"---\" and the last cut short", entries(60).substr(0, entries(60).size() - 12),
         "SCOREDAT.QRV lines 151 to 179: 10 entries past the 50 the game keeps.\n", 60, 50},
        {"60 with damage before and after the 50th",
         replaced(replaced(entries(60), "Player 3\r\n1\r\n", "Player 3\r\none\r\n"), "Player 55\r\n1\r\n",
                  "Player 55\r\nx\r\n") +
             "---\r\n",
         "SCOREDAT.QRV line 8: the score \"one\" of Player 3 is not a number.\n"
         "SCOREDAT.QRV lines 151 to 180: 10 entries past the 50 the game keeps.\n",
         60, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScoreFileCheck check = check_score_text(c.text);
        // The whole text is compared, so an extra line about an entry past the 50th would fail the
        // case.
        EXPECT_EQ(joined(check.damage), c.found);
        EXPECT_EQ(check.entries, c.entries);
        // A damaged entry still uses up one of the 50 places: with Player 3 spoiled 49 are kept,
        // and entry 51 does not move up to fill the gap.
        EXPECT_EQ(check.kept.size(), c.kept);
    }
}

TEST(FileCheck, BackupNameReplacesTheExtension) {
    // Only a dot in the last part of the path starts an extension. The last case has dots in its
    // directories and none in the file name, so .BAK is appended rather than put in place of
    // something.
    EXPECT_EQ(backup_name("GAMEINFO.QRV"), "GAMEINFO.BAK");
    EXPECT_EQ(backup_name("SCOREDAT.QRV"), "SCOREDAT.BAK");
    EXPECT_EQ(backup_name("NOEXT"), "NOEXT.BAK");
    EXPECT_EQ(backup_name("./dir.d/FILE"), "./dir.d/FILE.BAK");
}

// --- The check and repair of the files on disk ----------------------------

class SharedFilesCheck : public GameDirectory {
protected:
    // This override replaces the base class's SetUp, so that one has to be called explicitly, and
    // first. The configuration file must be on disk before read_config looks for it.
    void SetUp() override {
        GameDirectory::SetUp();
        clock_use_test(kCallTime);
        reset_door_for_test(call, nullptr, false);
        write_file("QRVL.CFG", config_text());
        config = read_config(call);
    }
    GameConfig config;
};

// Keeps zero bytes, since the string is built from a range and not from a C string. Slots can
// therefore be joined into a whole game file with +.
std::string bytes_text(const RecordBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Slots 2 and 4 damaged, slot 3 free with meaningless bytes; the score file
// with one damaged entry.
struct DamagedFiles {
    // The exact contents put on disk, kept so that a test can compare the files and their backups
    // with them afterwards.
    std::string game_file;
    std::string score_file;
};

DamagedFiles write_damaged_files() {
    GameRecord free_one = game_after_a_few_turns();
    free_one.player1 = kWaiting;
    DamagedFiles files;
    // The file opens with a record of zeros at position 0, which is no game, so game n lies at n
    // times the record size. The slots that follow are 1 intact, 2 with turn 9, 3 free with status
    // 77, 4 with two kinds of damage and 5 a new game.
    files.game_file = std::string(kRecordSize, '\0') + record_text(game_after_a_few_turns()) +
                      bytes_text(spoiled(game_after_a_few_turns(), set_byte(kTurnAt, 9))) +
                      bytes_text(spoiled(free_one, set_byte(kStatusAt, 77))) +
                      bytes_text(spoiled(game_after_a_few_turns(), [](RecordBytes& b) {
                          // Offset 3 is reported as board 1 cell 4. The next line builds a second
                          // spoiler and runs it at once on the same bytes, so that one slot yields
                          // two lines but counts as one damaged slot.
                          b[kCellsAt + 3] = 5;
                          set_date("99/99/9999")(b);
                      })) +
                      record_text(new_game_record("Cy Dee"));
    files.score_file = replaced(score_file_text(kScores), "\r\n3\r\n", "\r\n3x\r\n");
    write_file("GAMEINFO.QRV", files.game_file);
    write_file("SCOREDAT.QRV", files.score_file);
    return files;
}

// A slot as freeing leaves it: "Waiting" as player 1, every other byte kept.
std::string freed_slot(const std::string& slot) {
    // The name field is 31 bytes, a length byte and 30 characters, hence the + 1. Everything from
    // player 2 on is taken from the old slot.
    return text_field(kWaiting, kNameCapacity) + slot.substr(kNameCapacity + 1);
}

TEST_F(SharedFilesCheck, CheckListsTheDamageAndChangesNothing) {
    const DamagedFiles files = write_damaged_files();
    // The second argument chooses between checking only (false) and repairing (true).
    const CheckReport report = check_shared_files(call, false, config);
    // The two flags are independent: damaged tells what is wrong in the files, failed tells that
    // the work itself could not be done.
    EXPECT_TRUE(report.damaged);
    EXPECT_FALSE(report.failed) << report.error;
    // The file holds six records but 5 slots are counted, because position 0 is no game. Slot 3
    // with its status of 77 is not mentioned, as it is free. The 3 score entries include the
    // damaged one.
    EXPECT_EQ(joined(report.lines),
              "Game #2: the turn is 9, not 1 or 2.\n"
              "Game #4: cells that are not 0, 1 or 2: board 1 cell 4 holds 5.\n"
              "Game #4: the date last played, \"99/99/9999\", is not a date.\n"
              "GAMEINFO.QRV: 5 slots checked, 2 damaged.\n"
              "SCOREDAT.QRV line 5: the score \"3x\" of Bob Gray is not a number.\n"
              "SCOREDAT.QRV: 3 entries checked, damage found.\n");
    // Without repair the files must stay byte for byte the same, and neither backups, bulletins
    // nor the lock file may remain.
    EXPECT_EQ(read_back("GAMEINFO.QRV"), files.game_file);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), files.score_file);
    EXPECT_FALSE(file_present("GAMEINFO.BAK"));
    EXPECT_FALSE(file_present("SCOREDAT.BAK"));
    EXPECT_FALSE(file_present("QRVLTOP.TXT"));
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

TEST_F(SharedFilesCheck, FixFreesDamagedSlotsDropsDamagedEntriesAndKeepsBackups) {
    const DamagedFiles files = write_damaged_files();
    const CheckReport report = check_shared_files(call, true, config);
    // After a repair, damaged describes what is left in the files and not what was found, so it is
    // false although two slots and one entry were bad.
    EXPECT_FALSE(report.damaged) << "all of it repaired";
    EXPECT_FALSE(report.failed) << report.error;
    // Being one search text, this also fixes the order of the report: the line about each backup
    // comes before the lines about changes to that file.
    EXPECT_TRUE(mentions(report.lines,
                         "GAMEINFO.QRV copied to GAMEINFO.BAK.\n"
                         " \x16 Removing game #2 due to damage.\n"
                         " \x16 Removing game #4 due to damage.\n"
                         "SCOREDAT.QRV copied to SCOREDAT.BAK.\n"
                         "SCOREDAT.QRV rewritten with its 2 undamaged entries (1 dropped).\n"
                         "Both bulletins rewritten from it.\n"))
        << joined(report.lines);

    // The copies hold the old bytes exactly.
    EXPECT_EQ(read_back("GAMEINFO.BAK"), files.game_file);
    EXPECT_EQ(read_back("SCOREDAT.BAK"), files.score_file);

    // Damaged slots freed as the purge frees them; every other byte as it was.
    const std::string game_file = read_back("GAMEINFO.QRV");
    ASSERT_EQ(game_file.size(), files.game_file.size());
    // Slot 3 belongs here too: it is free, so its meaningless status byte survives the repair.
    for (int n : {0, 1, 3, 5}) EXPECT_EQ(slot_text(game_file, n), slot_text(files.game_file, n)) << "slot " << n;
    for (int n : {2, 4}) {
        EXPECT_EQ(slot_text(game_file, n), freed_slot(slot_text(files.game_file, n))) << "slot " << n;
    }

    // The score file without the damaged entry, and the bulletins from it.
    const ScoreTable kept = {kScores[0], kScores[2]};
    // The bulletins are derived from the score table, so dropping an entry has to show in all
    // three files.
    EXPECT_EQ(read_back("SCOREDAT.QRV"), score_file_text(kept));
    EXPECT_EQ(read_back("QRVLTOP.TXT"), plain_bulletin_text(kept));
    EXPECT_EQ(read_back("QRVLTOP.ANS"), ansi_bulletin_text(kept));
    EXPECT_FALSE(file_present("LOCK.QRV"));

    // Checked again, nothing is left to find.
    const CheckReport again = check_shared_files(call, false, config);
    // A freed slot stays in the file, so the second check still counts 5 slots, while the score
    // file has really shrunk from 3 entries to 2.
    EXPECT_FALSE(again.damaged) << joined(again.lines);
    EXPECT_EQ(joined(again.lines),
              "GAMEINFO.QRV: 5 slots checked, no damage found.\n"
              "SCOREDAT.QRV: 2 entries checked, no damage found.\n");
}

// Only a file with damage is copied and rewritten.
TEST_F(SharedFilesCheck, FixLeavesAnUndamagedFileAlone) {
    write_file("GAMEINFO.QRV", game_file_text({game_after_a_few_turns()}));
    // Only the last entry's date is spoiled, so the score file needs repair while the game file
    // does not.
    const std::string scores = replaced(score_file_text(kScores), "02/28/1994", "02/28/94");
    write_file("SCOREDAT.QRV", scores);
    const std::string game_file = read_back("GAMEINFO.QRV");

    const CheckReport report = check_shared_files(call, true, config);
    EXPECT_FALSE(report.damaged);
    EXPECT_FALSE(report.failed) << report.error;
    EXPECT_EQ(read_back("GAMEINFO.QRV"), game_file);
    EXPECT_FALSE(file_present("GAMEINFO.BAK"));
    EXPECT_EQ(read_back("SCOREDAT.BAK"), scores);
    // Cy Dee's entry, the one with the two-digit year, is gone, and the other two keep their
    // order.
    EXPECT_EQ(read_back("SCOREDAT.QRV"), score_file_text({kScores[0], kScores[1]}));
}

TEST_F(SharedFilesCheck, MissingFilesAreNoDamage) {
    // Run with repair off and then on: in neither mode may the check create a file that was not
    // there, which the lines after the loop confirm.
    for (const bool fix : {false, true}) {
        const CheckReport report = check_shared_files(call, fix, config);
        EXPECT_FALSE(report.damaged);
        EXPECT_FALSE(report.failed) << report.error;
        EXPECT_EQ(joined(report.lines),
                  "GAMEINFO.QRV: not there yet, so there are no games to check.\n"
                  "SCOREDAT.QRV: not there yet, so there are no scores to check.\n");
    }
    EXPECT_FALSE(file_present("GAMEINFO.QRV"));
    EXPECT_FALSE(file_present("SCOREDAT.QRV"));
    EXPECT_FALSE(file_present("QRVLTOP.TXT"));
}

// What is no regular file fails the check with one line, and a repair whose
// copy cannot be made changes nothing.
TEST_F(SharedFilesCheck, FilesThatCannotBeUsedFailWithOneLineAndChangeNothing) {
    // The setup is a function rather than file contents, because these cases need directories,
    // links and pipes in place of files.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* error;
    };
    // A pipe must be recognised by its type before it is opened for reading, as such an open
    // normally waits for a writer. The link points to a name that does not exist and is still
    // refused for being a link. Error 21 is EISDIR on Linux.
    const std::vector<Case> cases = {
        {"game file a directory", [] { ASSERT_EQ(mkdir("GAMEINFO.QRV", 0755), 0); },
         "GAMEINFO.QRV is not a regular file; nothing was checked."},
        {"game file a link", [] { ASSERT_EQ(symlink("ELSEWHERE", "GAMEINFO.QRV"), 0); },
         "GAMEINFO.QRV is not a regular file; nothing was checked."},
        {"score file a pipe", [] { ASSERT_EQ(mkfifo("SCOREDAT.QRV", 0644), 0); },
         "SCOREDAT.QRV is not a regular file; it was not checked."},
        {"backup a directory",
         [] {
             // Real damage is needed here, since a repair makes a backup only of a file it is
             // about to change.
             write_damaged_files();
             ASSERT_EQ(mkdir("GAMEINFO.BAK", 0755), 0);
         },
         "Cannot write GAMEINFO.BAK (error #21); GAMEINFO.QRV was left as it was."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an empty WORK directory, because mkdir, symlink and mkfifo fail when an
        // earlier case has left something under the same name.
        std::filesystem::remove_all("WORK");
        ASSERT_EQ(mkdir("WORK", 0755), 0);
        ASSERT_EQ(chdir("WORK"), 0);
        write_file("QRVL.CFG", config_text());
        // An ASSERT that fails inside make leaves only that function. The failure is recorded, but
        // the rest of this case still runs.
        c.make();
        // symlink_status looks at the link itself, where status would follow it. Only the backup
        // case has a regular game file, so only there can the contents be compared before and
        // after.
        const bool regular = std::filesystem::is_regular_file(std::filesystem::symlink_status("GAMEINFO.QRV"));
        const std::string game_file = regular ? read_back("GAMEINFO.QRV") : "";
        const CheckReport report = check_shared_files(call, true, config);
        EXPECT_TRUE(report.failed);
        EXPECT_EQ(report.error, c.error);
        if (regular) {
            EXPECT_EQ(read_back("GAMEINFO.QRV"), game_file);
        }
        // The backup case has a damaged score file as well. No SCOREDAT.BAK means that the failure
        // with the game file ended the repair before the score file was touched.
        EXPECT_FALSE(file_present("SCOREDAT.BAK"));
        EXPECT_FALSE(file_present("LOCK.QRV"));
        // Back to the parent, otherwise the next round would look for WORK inside WORK and nest
        // the directories.
        ASSERT_EQ(chdir(".."), 0);
    }
}

// Bytes that make no whole record at the end of the game file, and records
// after game #999, are told as information: the game ignores them, so they
// are no damage and no repair touches them.
TEST_F(SharedFilesCheck, WhatLiesPastTheSlotsIsToldAsInformation) {
    // Each of these files begins with the record at position 0, which is not counted as a slot, so
    // two games make three records.
    const std::string two_games = game_file_text({game_after_a_few_turns(), new_game_record("Cy Dee")});
    struct Case {
        const char* what;
        std::string file;
        std::string lines;
    };
    // 175 bytes are one short of a record, so no slot is found at all. The last case holds games 1
    // to 1001: 999 are checked, 1001 - 999 = 2 lie past them, and the one extra byte brings out
    // the singular wording.
    const std::vector<Case> cases = {
        {"whole records", two_games, "GAMEINFO.QRV: 2 slots checked, no damage found.\n"},
        {"50 stray bytes", two_games + std::string(50, 'x'),
         "GAMEINFO.QRV: 2 slots checked, no damage found.\n"
         "GAMEINFO.QRV: 50 bytes at the end that make no whole record; the game ignores them.\n"},
        {"less than a record", std::string(175, '\0'),
         "GAMEINFO.QRV: 0 slots checked, no damage found.\n"
         "GAMEINFO.QRV: 175 bytes at the end that make no whole record; the game ignores them.\n"},
        {"1001 slots", game_file_text(std::vector<GameRecord>(1001, game_after_a_few_turns())) + "y",
         "GAMEINFO.QRV: 999 slots checked, no damage found.\n"
         "GAMEINFO.QRV: 2 records after game #999, the last one the game reads; it ignores them.\n"
         "GAMEINFO.QRV: 1 byte at the end that makes no whole record; the game ignores it.\n"},
    };
    write_file("SCOREDAT.QRV", "---\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("GAMEINFO.QRV", c.file);
        // Repair is switched on for all the cases, so the unchanged file and the absent backup
        // below show that stray bytes alone do not start a rewrite.
        const CheckReport report = check_shared_files(call, true, config);
        EXPECT_FALSE(report.damaged);
        EXPECT_FALSE(report.failed) << report.error;
        EXPECT_EQ(joined(report.lines), c.lines + "SCOREDAT.QRV: 0 entries checked, no damage found.\n");
        EXPECT_EQ(read_back("GAMEINFO.QRV"), c.file);
        EXPECT_FALSE(file_present("GAMEINFO.BAK"));
    }
}

// What a forked child wrote, and how far its resident memory rose while it
// worked, in KiB.
struct ChildRun {
    std::string output;
    // Stays at -1 on every path where the child could not be started or did not finish properly,
    // so the caller has to test for a negative value before trusting the output.
    long rise_kib = -1;
};

// The work runs in a forked child because the resident size the system reports is a peak that does
// not go down again. In the test process itself, memory used by earlier tests could hide the rise.
// Changes the work makes to files remain after the child has ended; changes to variables do not.
ChildRun run_in_child(const std::function<std::string()>& work) {
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        close(out[0]);
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        const std::string text = work();
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        // The number is put first on a line of its own, so the parent can split at the first
        // newline whatever the text contains.
        const std::string message = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + text;
        std::size_t sent = 0;
        // A write to a pipe may take fewer bytes than asked for, so the rest is sent again from
        // where it stopped.
        while (sent < message.size()) {
            const ssize_t n = write(out[1], message.data() + sent, message.size() - sent);
            if (n <= 0) _exit(1);
            sent += static_cast<std::size_t>(n);
        }
        // _exit ends the child without running the exit handlers and flushing the output buffers
        // it inherited from the test process, which would otherwise be done twice.
        _exit(0);
    }
    // The parent must give up its own copy of the write end, or the read loop would not see the
    // end of the data once the child is gone.
    close(out[1]);
    std::string message;
    char buffer[65536];
    // The pipe is emptied before the child is waited for. The reports on the big file are larger
    // than a pipe usually holds, so with waitpid first the child would block in write and both
    // would wait for each other.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    // A child killed by a signal or ending with another code leaves the result at its failure
    // value, even if some output arrived.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    const std::size_t end = message.find('\n');
    if (end == std::string::npos) return run;
    std::from_chars(message.data(), message.data() + end, run.rise_kib);
    run.output = message.substr(end + 1);
    return run;
}

// Whether two files hold the same bytes, read a block at a time.
bool same_bytes(const std::string& a, const std::string& b) {
    std::ifstream in_a(a, std::ios::binary);
    std::ifstream in_b(b, std::ios::binary);
    std::vector<char> block_a(1 << 20);
    std::vector<char> block_b(1 << 20);
    while (in_a && in_b) {
        in_a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
        in_b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
        // The last block is usually a short one: read then sets the end and fail bits, and gcount
        // tells how much is valid. Comparing the counts first catches files of different length
        // and keeps stale bytes of the buffers out of the comparison.
        if (in_a.gcount() != in_b.gcount() ||
            !std::equal(block_a.begin(), block_a.begin() + in_a.gcount(), block_b.begin())) {
            return false;
        }
    }
    // If either file could not be opened the loop does not run and its end bit is not set, so the
    // answer is false and not an accidental match.
    return in_a.eof() && in_b.eof();
}

std::string score_entries(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
        // Scores fall by one per entry, from 99 for the first to 40 for the sixtieth, so the table
        // is in descending order.
        text += "Player " + std::to_string(k) + "\r\n" + std::to_string(100 - k) + "\r\n03/07/1994\r\n";
    }
    return text + "---\r\n";
}

// A game file of 64 MiB with nothing in it after its first game, as a sparse
// file makes it (998 slots of zeros, which are damage, and 380,300 records
// after game #999), and 50 stray bytes after its last whole record; a score
// file of 60 entries. The check and the repair read and copy the game file a
// chunk at a time, so the process's memory never rises by anything near the
// file's size; the counts are exact; the backup is the file byte for byte,
// and as sparse.
TEST_F(SharedFilesCheck, LargeSparseGameFileIsCheckedAndRepairedInBoundedMemory) {
    // 67,108,864 / 176 gives 381,300 whole records. Without position 0 and the 999 games, 380,300
    // remain, the number expected in the report below.
    constexpr long long kRecords = (64LL << 20) / static_cast<long long>(kRecordSize);
    constexpr long long kSize = kRecords * static_cast<long long>(kRecordSize) + 50;
    // ORIGINAL is built by the same steps, because the repair changes the game file and the backup
    // needs something to be compared with.
    for (const char* name : {"GAMEINFO.QRV", "ORIGINAL"}) {
        write_file(name, game_file_text({game_after_a_few_turns()}));
        // truncate lengthens the file here. The added part reads as zeros but takes up no disk
        // blocks, and the stray bytes are then appended after it.
        ASSERT_EQ(truncate(name, kSize - 50), 0);
        std::ofstream(name, std::ios::binary | std::ios::app) << std::string(50, 'x');
    }
    write_file("SCOREDAT.QRV", score_entries(60));

    // Both the check and the repair run in the one child, so the measured rise covers the reading,
    // the copying and the rewriting.
    const ChildRun run = run_in_child([this] {
        const std::string found = joined(check_shared_files(call, false, config).lines);
        return found + "--\n" + joined(check_shared_files(call, true, config).lines);
    });
    ASSERT_GE(run.rise_kib, 0) << "the child failed";
    // The limit of 32 MiB is half the size of the file, so holding the whole file in memory even
    // once would exceed it.
    EXPECT_LT(run.rise_kib, 32 * 1024) << "the check held " << run.rise_kib << " KiB more than it started with";

    // The child put "--" on a line between the two reports. That works because the first report
    // has no line ending in it; the + 3 below skips the separator.
    const std::string found = run.output.substr(0, run.output.find("--\n"));
    const std::string fixed = run.output.substr(run.output.find("--\n") + 3);
    const std::string told =
        "GAMEINFO.QRV: 999 slots checked, 998 damaged.\n"
        "GAMEINFO.QRV: 380300 records after game #999, the last one the game reads; it ignores them.\n"
        "GAMEINFO.QRV: 50 bytes at the end that make no whole record; the game ignores them.\n";
    // A slot of zeros has an empty player 1, which is not "Waiting", so it counts as in use and is
    // damaged: turn 0 is the first complaint and the empty date the last.
    EXPECT_TRUE(found.starts_with("Game #2: the turn is 0, not 1 or 2.\n")) << found.substr(0, 200);
    EXPECT_TRUE(found.ends_with("Game #999: the date last played, \"\", is not a date.\n" + told +
                                "SCOREDAT.QRV lines 151 to 180: 10 entries past the 50 the game keeps.\n"
                                "SCOREDAT.QRV: 60 entries checked, damage found.\n"))
        << found.substr(found.size() - std::min<std::size_t>(found.size(), 600));
    // A repair first repeats the whole list of damage and only then tells what it did, so its
    // report begins with the complete text of the check.
    EXPECT_TRUE(fixed.starts_with(found + "GAMEINFO.QRV copied to GAMEINFO.BAK.\n"
                                          " \x16 Removing game #2 due to damage.\n"));
    EXPECT_TRUE(fixed.ends_with(" \x16 Removing game #999 due to damage.\n"
                                "SCOREDAT.QRV copied to SCOREDAT.BAK.\n"
                                "SCOREDAT.QRV rewritten with its 50 undamaged entries (10 dropped).\n"
                                "Both bulletins rewritten from it.\n"))
        << fixed.substr(fixed.size() - std::min<std::size_t>(fixed.size(), 600));

    // The backup is the old file exactly, and takes no more of the disk than it.
    EXPECT_TRUE(same_bytes("GAMEINFO.BAK", "ORIGINAL"));
    // st_blocks counts units of 512 bytes that are really allocated, unlike the file's length. A
    // copy that wrote out the zeros would need about 64 MiB, and the limit here is 1 MiB.
    struct stat backup {};
    ASSERT_EQ(stat("GAMEINFO.BAK", &backup), 0);
    EXPECT_LT(backup.st_blocks * 512, 1 << 20) << "the backup was written out in full";
    EXPECT_EQ(read_back("SCOREDAT.BAK"), score_entries(60));

    // Checked again: the slots are repaired, what lies past them is as it was.
    const CheckReport again = check_shared_files(call, false, config);
    EXPECT_FALSE(again.damaged);
    // The first line of the expected text told of 998 damaged slots. It is cut off here and
    // replaced, while the two lines about what lies past the slots must appear again unchanged.
    EXPECT_EQ(joined(again.lines), "GAMEINFO.QRV: 999 slots checked, no damage found.\n" + told.substr(told.find('\n') + 1) +
                                       "SCOREDAT.QRV: 50 entries checked, no damage found.\n");
    EXPECT_EQ(file_size("GAMEINFO.QRV"), kSize);
    std::ifstream game_file("GAMEINFO.QRV", std::ios::binary);
    // Two records are read: position 0 and game 1, the only one that was intact before the repair.
    std::string first_slots(2 * kRecordSize, '\0');
    game_file.read(first_slots.data(), static_cast<std::streamsize>(first_slots.size()));
    EXPECT_EQ(slot_text(first_slots, 1), record_text(game_after_a_few_turns()));
    std::string tail(50, '\0');
    game_file.seekg(kSize - 50);
    game_file.read(tail.data(), 50);
    EXPECT_EQ(tail, std::string(50, 'x'));
}

// A backup that the disk has no room for fails the repair with the write's
// error before anything is changed: the game file and the old backup are as
// they were, and no temporary file is left.
TEST_F(SharedFilesCheck, BackupThatDoesNotFitChangesNothing) {
    ScratchDisk disk(directory + "/disk", "2m");
    // Mounting a file system may not be possible where the tests run, and then the case is skipped
    // with the reason instead of failing.
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    ASSERT_EQ(chdir(disk.path().c_str()), 0);
    write_file("QRVL.CFG", config_text());
    // Records of sevens: cells no game holds, and not a zero among them.
    const std::string game_file(512 * kRecordSize * 6, '\x07');
    // 512 x 176 x 6 is 540,672 bytes, which fits once on the 2 MiB disk. With no zeros in it, the
    // copy cannot save room by leaving holes, so it needs the same space again.
    write_file("GAMEINFO.QRV", game_file);
    write_file("GAMEINFO.BAK", "the old backup");
    // Takes up all the remaining room. Shortening the filler by 64 KiB then gives back far less
    // than the 528 KiB the backup needs.
    ASSERT_TRUE(disk.fill());
    // Room for the lock file, not for the copy.
    ASSERT_EQ(truncate("FILLER", file_size("FILLER") - (64 << 10)), 0);

    const CheckReport report = check_shared_files(call, true, config);
    EXPECT_TRUE(report.failed);
    // Error 28 is ENOSPC on Linux. The error of the write itself has to reach the report.
    EXPECT_EQ(report.error, "Cannot write GAMEINFO.BAK (error #28); GAMEINFO.QRV was left as it was.");
    // The damage is still there because the repair stopped, so this time both flags are set.
    EXPECT_TRUE(report.damaged);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of half a million
    // characters.
    EXPECT_TRUE(read_back("GAMEINFO.QRV") == game_file);
    EXPECT_EQ(read_back("GAMEINFO.BAK"), "the old backup");
    std::set<std::string> names;
    // Listing the whole directory catches a leftover under whatever name, be it a temporary file
    // or the lock.
    for (const auto& item : std::filesystem::directory_iterator(".")) names.insert(item.path().filename());
    EXPECT_EQ(names, std::set<std::string>({"QRVL.CFG", "GAMEINFO.QRV", "GAMEINFO.BAK", "FILLER"}));
    // Leaves the small disk before its object goes out of scope, since a file system that is some
    // process's working directory counts as busy.
    ASSERT_EQ(chdir(directory.c_str()), 0);
}

// The game file is handed over in chunks of the size asked for, the last
// holding what is left; the reader stops when told.
TEST(FileCheck, FileIsReadInChunksOfTheSizeAsked) {
    // The process number in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::string directory = ::testing::TempDir() + "qrvl-chunks-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    const std::string name = directory + "/GAMEINFO.QRV";
    std::string bytes;
    // The pattern repeats every 251 bytes, which matches none of the chunk sizes, so a chunk read
    // from the wrong place or handed over twice would not look right by chance.
    for (int k = 0; k < 1000; ++k) bytes += static_cast<char>(k % 251);
    write_file(name, bytes);
    struct Case {
        std::size_t chunk;
        std::size_t stop_after;  // chunks taken before the reader is told to stop
        std::vector<std::size_t> sizes;
    };
    // 1000 bytes in chunks of 352 give 352 + 352 + 296. With 250 they divide evenly into four, and
    // no empty fifth chunk may follow. The limit of 99 is out of reach and means reading to the
    // end.
    const std::vector<Case> cases = {
        {352, 99, {352, 352, 296}}, {1000, 99, {1000}}, {4096, 99, {1000}}, {250, 99, {250, 250, 250, 250}},
        {176, 2, {176, 176}},       {1, 3, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        std::vector<std::size_t> sizes;
        std::string seen;
        // Being told to stop is no error: the function returns true both at the end of the file
        // and after an early stop.
        EXPECT_TRUE(file_read_chunks(name, c.chunk, [&](const char* chunk, std::size_t size) {
            sizes.push_back(size);
            seen.append(chunk, size);
            // False is returned on the chunk that reaches the limit, so with stop_after 2 the
            // reader is called exactly twice.
            return sizes.size() < c.stop_after;
        }));
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(seen, bytes.substr(0, seen.size()));
    }
    // The link leads to a file that exists and can be read, so the refusal below can only come
    // from its being a link.
    ASSERT_EQ(symlink("GAMEINFO.QRV", (directory + "/LINK").c_str()), 0);
    // Cleared first, so that a value left by an earlier call cannot pass for the expected one.
    // ELOOP is what Linux reports when a file is opened with the demand not to follow a link.
    errno = 0;
    EXPECT_FALSE(file_read_chunks(directory + "/LINK", 176, [](const char*, std::size_t) { return true; }));
    EXPECT_EQ(errno, ELOOP);
    std::filesystem::remove_all(directory);
}

// Another node holds the lock: the check waits for it, and so reads the slot
// that node writes before it lets go. The other node writes once the check
// has come to the lock.
TEST_F(SharedFilesCheck, CheckWaitsForTheNodeHoldingTheLock) {
    // Both games are intact at first. Damage in the report can therefore come only from the slot
    // the other node writes, which proves that the check read the file after that write.
    write_game_file({game_after_a_few_turns(), game_after_a_few_turns()});
    const std::string spoiled_slot = bytes_text(spoiled(game_after_a_few_turns(), set_byte(kTurnAt, 4)));

    const pid_t other_node = start_node_holding_lock(2, spoiled_slot);
    // The check may start only when the other node has the lock; otherwise it could run first and
    // find nothing wrong.
    ASSERT_GT(other_node, 0) << "the other node did not take the lock";
    const CheckReport report = check_shared_files(call, false, config);
    ASSERT_TRUE(node_ended_cleanly(other_node));

    EXPECT_TRUE(report.damaged);
    EXPECT_TRUE(mentions(report.lines, "Game #2: the turn is 4, not 1 or 2.")) << joined(report.lines);
    // Neither the other node nor the check may leave the lock file behind.
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

}  // namespace
