// The sysop's check of the shared files: each kind of damage in a slot or the
// score file, the repair with its backup copies, and the check's place in
// line for the lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/lock.h"
#include "game/config.h"
#include "game/file_check.h"
#include "game/game_file.h"
#include "game/scores.h"
#include "tests/file_opens.h"
#include "tests/lock_holding_node.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

// A game in play as the door leaves it after a few turns.
GameRecord game_in_play() {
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
constexpr std::size_t kPlayer2At = 31;
constexpr std::size_t kLastPlayedAt = 62;
constexpr std::size_t kTurnAt = 73;
constexpr std::size_t kCellsAt = 75;
constexpr std::size_t kStyleAt = 102;
constexpr std::size_t kStatusAt = 103;
constexpr std::size_t kMessageAt = 105;

using Spoil = std::function<void(RecordBytes&)>;

Spoil set_byte(std::size_t at, std::uint8_t value) {
    return [=](RecordBytes& bytes) { bytes[at] = value; };
}

Spoil set_date(const std::string& text) {
    return [=](RecordBytes& bytes) {
        bytes[kLastPlayedAt] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), bytes.begin() + kLastPlayedAt + 1);
    };
}

RecordBytes spoiled(const GameRecord& record, const Spoil& spoil) {
    RecordBytes bytes = encode_record(record);
    spoil(bytes);
    return bytes;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    return joined(lines).find(text) != std::string::npos;
}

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
        const std::vector<std::string> damage = slot_damage(7, spoiled(game_in_play(), c.spoil));
        ASSERT_EQ(damage.size(), 1u) << joined(damage);
        EXPECT_TRUE(damage[0].starts_with("Game #7: ")) << damage[0];
        EXPECT_NE(damage[0].find(c.found), std::string::npos) << damage[0];
    }
}

TEST(FileCheck, GamesAsTheDoorLeavesThemAndFreeSlotsAreNotDamaged) {
    GameRecord finished = game_in_play();
    finished.status = static_cast<std::uint8_t>(GameStatus::resigned);
    finished.result_views = 1;
    GameRecord full_texts = game_in_play();
    full_texts.player1 = std::string(30, 'a');
    full_texts.message = std::string(70, 'm');
    for (const GameRecord& record : {game_in_play(), new_game_record("Ann Lee"), finished, full_texts}) {
        EXPECT_EQ(joined(slot_damage(1, encode_record(record))), "");
    }
    // A free slot's other bytes mean nothing, whatever they hold; player 1
    // is read name-cased, as the game reads it.
    const auto everything_spoiled = [](RecordBytes& bytes) {
        for (const std::size_t at : {kPlayer2At, kLastPlayedAt, kMessageAt}) bytes[at] = 250;
        for (const std::size_t at : {kTurnAt, kCellsAt, kStyleAt, kStatusAt}) bytes[at] = 99;
    };
    for (const char* waiting : {"Waiting", "WAITING", "waiting"}) {
        GameRecord freed = game_in_play();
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

std::vector<std::string> names_of(const ScoreTable& table) {
    std::vector<std::string> names;
    for (const ScoreEntry& entry : table) names.push_back(entry.name);
    return names;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(FileCheck, EachKindOfScoreDamageIsFoundAndItsEntryLeftOut) {
    const std::string good = score_file_text(kScores);
    std::string fifty_one;
    for (int k = 1; k <= 51; ++k) fifty_one += "Player " + std::to_string(k) + "\r\n1\r\n03/07/1994\r\n";
    fifty_one += "---\r\n";

    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> found;  // one line each, in order
        std::vector<std::string> kept;
    };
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
        ASSERT_EQ(check.damage.size(), c.found.size()) << joined(check.damage);
        for (std::size_t k = 0; k < c.found.size(); ++k) {
            EXPECT_NE(check.damage[k].find(c.found[k]), std::string::npos) << check.damage[k];
        }
        EXPECT_EQ(names_of(check.kept), c.kept);
    }

    // The table has room for 50: the game never reads the 51st.
    const ScoreFileCheck past = check_score_text(fifty_one);
    EXPECT_EQ(joined(past.damage),
              "SCOREDAT.QRV line 151: this entry and any after it are past the 50 the game keeps.\n");
    EXPECT_EQ(past.kept.size(), 50u);
    EXPECT_EQ(past.entries, 50u);
}

TEST(FileCheck, BackupNameReplacesTheExtension) {
    EXPECT_EQ(backup_name("GAMEINFO.QRV"), "GAMEINFO.BAK");
    EXPECT_EQ(backup_name("SCOREDAT.QRV"), "SCOREDAT.BAK");
    EXPECT_EQ(backup_name("NOEXT"), "NOEXT.BAK");
    EXPECT_EQ(backup_name("./dir.d/FILE"), "./dir.d/FILE.BAK");
}

// --- The check and repair of the files on disk ----------------------------

class SharedFilesCheck : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        clock_use_test(kCallTime);
        reset_door_for_test(nullptr, false);
        write_file("QRVL.CFG", config_text());
        read_config();
    }
};

std::string bytes_text(const RecordBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Slots 2 and 4 damaged, slot 3 free with meaningless bytes; the score file
// with one damaged entry.
struct DamagedFiles {
    std::string game_file;
    std::string score_file;
};

DamagedFiles write_damaged_files() {
    GameRecord free_one = game_in_play();
    free_one.player1 = kWaiting;
    DamagedFiles files;
    files.game_file = std::string(kRecordSize, '\0') + record_text(game_in_play()) +
                      bytes_text(spoiled(game_in_play(), set_byte(kTurnAt, 9))) +
                      bytes_text(spoiled(free_one, set_byte(kStatusAt, 77))) +
                      bytes_text(spoiled(game_in_play(), [](RecordBytes& b) {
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
    return text_field(kWaiting, kNameCapacity) + slot.substr(kNameCapacity + 1);
}

TEST_F(SharedFilesCheck, CheckListsTheDamageAndChangesNothing) {
    const DamagedFiles files = write_damaged_files();
    const CheckReport report = check_shared_files(false, game_config());
    EXPECT_TRUE(report.damaged);
    EXPECT_FALSE(report.failed) << report.error;
    EXPECT_EQ(joined(report.lines),
              "Game #2: the turn is 9, not 1 or 2.\n"
              "Game #4: cells that are not 0, 1 or 2: board 1 cell 4 holds 5.\n"
              "Game #4: the date last played, \"99/99/9999\", is not a date.\n"
              "GAMEINFO.QRV: 5 slots checked, 2 damaged.\n"
              "SCOREDAT.QRV line 5: the score \"3x\" of Bob Gray is not a number.\n"
              "SCOREDAT.QRV: 3 entries checked, damage found.\n");
    EXPECT_EQ(read_back("GAMEINFO.QRV"), files.game_file);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), files.score_file);
    EXPECT_FALSE(file_present("GAMEINFO.BAK"));
    EXPECT_FALSE(file_present("SCOREDAT.BAK"));
    EXPECT_FALSE(file_present("QRVLTOP.TXT"));
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

TEST_F(SharedFilesCheck, FixFreesDamagedSlotsDropsDamagedEntriesAndKeepsBackups) {
    const DamagedFiles files = write_damaged_files();
    const CheckReport report = check_shared_files(true, game_config());
    EXPECT_FALSE(report.damaged) << "all of it repaired";
    EXPECT_FALSE(report.failed) << report.error;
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
    for (int n : {0, 1, 3, 5}) EXPECT_EQ(slot_text(game_file, n), slot_text(files.game_file, n)) << "slot " << n;
    for (int n : {2, 4}) {
        EXPECT_EQ(slot_text(game_file, n), freed_slot(slot_text(files.game_file, n))) << "slot " << n;
    }

    // The score file without the damaged entry, and the bulletins from it.
    const ScoreTable kept = {kScores[0], kScores[2]};
    EXPECT_EQ(read_back("SCOREDAT.QRV"), score_file_text(kept));
    EXPECT_EQ(read_back("QRVLTOP.TXT"), plain_bulletin_text(kept));
    EXPECT_EQ(read_back("QRVLTOP.ANS"), ansi_bulletin_text(kept));
    EXPECT_FALSE(file_present("LOCK.QRV"));

    // Checked again, nothing is left to find.
    const CheckReport again = check_shared_files(false, game_config());
    EXPECT_FALSE(again.damaged) << joined(again.lines);
    EXPECT_EQ(joined(again.lines),
              "GAMEINFO.QRV: 5 slots checked, no damage found.\n"
              "SCOREDAT.QRV: 2 entries checked, no damage found.\n");
}

// Only a file with damage is copied and rewritten.
TEST_F(SharedFilesCheck, FixLeavesAnUndamagedFileAlone) {
    write_file("GAMEINFO.QRV", game_file_text({game_in_play()}));
    const std::string scores = replaced(score_file_text(kScores), "02/28/1994", "02/28/94");
    write_file("SCOREDAT.QRV", scores);
    const std::string game_file = read_back("GAMEINFO.QRV");

    const CheckReport report = check_shared_files(true, game_config());
    EXPECT_FALSE(report.damaged);
    EXPECT_FALSE(report.failed) << report.error;
    EXPECT_EQ(read_back("GAMEINFO.QRV"), game_file);
    EXPECT_FALSE(file_present("GAMEINFO.BAK"));
    EXPECT_EQ(read_back("SCOREDAT.BAK"), scores);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), score_file_text({kScores[0], kScores[1]}));
}

TEST_F(SharedFilesCheck, MissingFilesAreNoDamage) {
    for (const bool fix : {false, true}) {
        const CheckReport report = check_shared_files(fix, game_config());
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
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"game file a directory", [] { ASSERT_EQ(mkdir("GAMEINFO.QRV", 0755), 0); },
         "GAMEINFO.QRV is not a regular file; nothing was checked."},
        {"game file a link", [] { ASSERT_EQ(symlink("ELSEWHERE", "GAMEINFO.QRV"), 0); },
         "GAMEINFO.QRV is not a regular file; nothing was checked."},
        {"score file a pipe", [] { ASSERT_EQ(mkfifo("SCOREDAT.QRV", 0644), 0); },
         "SCOREDAT.QRV is not a regular file; it was not checked."},
        {"backup a directory",
         [] {
             write_damaged_files();
             ASSERT_EQ(mkdir("GAMEINFO.BAK", 0755), 0);
         },
         "Cannot write GAMEINFO.BAK (error #21); GAMEINFO.QRV was left as it was."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("WORK");
        ASSERT_EQ(mkdir("WORK", 0755), 0);
        ASSERT_EQ(chdir("WORK"), 0);
        write_file("QRVL.CFG", config_text());
        c.make();
        const bool regular = std::filesystem::is_regular_file(std::filesystem::symlink_status("GAMEINFO.QRV"));
        const std::string game_file = regular ? read_back("GAMEINFO.QRV") : "";
        const CheckReport report = check_shared_files(true, game_config());
        EXPECT_TRUE(report.failed);
        EXPECT_EQ(report.error, c.error);
        if (regular) {
            EXPECT_EQ(read_back("GAMEINFO.QRV"), game_file);
        }
        EXPECT_FALSE(file_present("SCOREDAT.BAK"));
        EXPECT_FALSE(file_present("LOCK.QRV"));
        ASSERT_EQ(chdir(".."), 0);
    }
}

// Another node holds the lock: the check waits for it, and so reads the slot
// that node writes before it lets go. The other node writes once the check
// has come to the lock.
TEST_F(SharedFilesCheck, CheckWaitsForTheNodeHoldingTheLock) {
    write_game_file({game_in_play(), game_in_play()});
    const std::string spoiled_slot = bytes_text(spoiled(game_in_play(), set_byte(kTurnAt, 4)));

    const pid_t other_node = start_node_holding_lock(2, spoiled_slot);
    ASSERT_GT(other_node, 0) << "the other node did not take the lock";
    const CheckReport report = check_shared_files(false, game_config());
    ASSERT_TRUE(node_ended_cleanly(other_node));

    EXPECT_TRUE(report.damaged);
    EXPECT_TRUE(mentions(report.lines, "Game #2: the turn is 4, not 1 or 2.")) << joined(report.lines);
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

}  // namespace
