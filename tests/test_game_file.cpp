// The shared game file: creating it, claiming a slot for a new game, reading
// slots back, counting a caller's games, freeing stale games, and nodes that
// start games at the same moment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <fstream>
#include <set>

#include "door/lock.h"
#include "door/node_registry.h"
#include "door/session.h"
#include "game/game_file.h"
#include "game/shared_files.h"
#include "game/game_list.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tests/file_opens.h"
#include "tests/lock_holding_node.h"
#include "tests/outsider.h"
#include "tests/game_slots.h"
#include "tests/scratch_disk.h"
#include "tests/scenario.h"

namespace {

constexpr ClockReading kToday = kCallTime;
// The user id that tests running as root switch to when a file has to refuse access. Root passes
// over mode bits, so without the switch a file of mode 0 or 0444 would still open.
constexpr uid_t kOrdinaryUser = 65534;

// Fixture for the tests on the game file. A test starts with a local call that has joined the node
// registry. It may then start the call anew with start_local or start_remote, and it writes the
// game file it needs before it runs the code under test.
class GameFile : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        // start_local takes the call out of the registry, so the join has to come after it. The
        // other way round the test would begin with a caller who is not registered.
        start_local(kToday);
        // As the door does for its call: the purge frees games only when it
        // can tell who is in the door.
        join_node_registry(call, kNodeRegistryFile, "Ann Lee");
    }
    void TearDown() override {
        leave_node_registry(call);
        GameDirectory::TearDown();
    }

    // A fresh local call: the caller is always connected. The call before
    // it leaves the node registry, as a call that ends does.
    void start_local(const ClockReading& today) {
        // The call is not in the registry when this returns. A test that calls start_local and
        // then expects the purge to free a game has to join again first. The old call leaves
        // before the reset, while it is still in the state in which it joined.
        clock_use_test(today);
        leave_node_registry(call);
        reset_door_for_test(call, nullptr, false);
        call.session.user_name = "Ann Lee";
    }

    void start_remote(bool ansi) {
        // A new link drops the carrier state and the bytes left by an earlier call in the same
        // test. For that reason tests hang up or queue keys only after start_remote; done before,
        // it would be lost here. The clock and the registry are left alone.
        link = MemoryLink{};
        reset_door_for_test(call, &link, ansi);
        call.session.user_name = "Ann Lee";
    }

    // The remote caller's end of the line: tests queue keys in incoming, read what the door sent
    // from outgoing, and clear carrier for a caller who has hung up. The call is given a pointer
    // to it, so it is a member and outlives each call of the test.
    MemoryLink link;
};

std::vector<GameRecord> games_in_use(int count) {
    std::vector<GameRecord> slots;
    // Element n - 1 becomes slot n. Player 1 differs from slot to slot, so a record that lands in
    // the wrong slot is noticed, while Bob Smith plays in every game, so his count equals the
    // number of slots.
    for (int n = 1; n <= count; ++n) slots.push_back(game_between("Player " + std::to_string(n), "Bob Smith"));
    return slots;
}

// --- Creating the file and claiming slots --------------------------------

TEST_F(GameFile, MissingFileIsMadeWithOneFreeSlotWhichTheFirstGameTakes) {
    open_game_file(call);
    std::string file = read_game_file();
    // Two records of 176 bytes: record 0, which is never a slot, and slot 1. Slot n therefore
    // starts at byte n * 176.
    ASSERT_EQ(file.size(), 352u);
    // The record's layout, byte by byte. A text field is a length byte and its room, so the two
    // names take 31 each, the date 11 and the message 71. With the 2, 27 and 3 bytes between them
    // that makes 31 + 31 + 11 + 2 + 27 + 3 + 71 = 176.
    const std::string free_slot_one = text_field("Waiting", 30) + text_field("Waiting", 30) + text_field("", 10) +
                                      bytes_of({1, 0}) + std::string(27, '\0') + bytes_of({1, 0, 0}) +
                                      text_field("", 70);
    EXPECT_EQ(significant(slot_text(file, 1)), free_slot_one);
    EXPECT_EQ(slot_count(), 1);
    EXPECT_FALSE(file_present("LOCK.QRV"));

    open_game_file(call);
    EXPECT_EQ(read_game_file(), file) << "a file that exists is left as it is";

    GameInHand game;
    // 65 and 22 are the column and row of the menu prompt, where the cursor has to return if a
    // message is shown.
    ASSERT_TRUE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
    EXPECT_EQ(game.slot, 1);
    file = read_game_file();
    ASSERT_EQ(file.size(), 352u);
    EXPECT_EQ(significant(slot_text(file, 1)), new_game_slot("Ann Lee"));
}

TEST_F(GameFile, MissingFileWithTheCallerGoneIsCreatedWithoutSlots) {
    start_remote(true);
    link.carrier = false;
    open_game_file(call);
    EXPECT_TRUE(file_present(kGameFileName));
    // Not even record 0 is written, so the file differs from the 352 bytes that a connected
    // caller's call leaves.
    EXPECT_EQ(read_game_file().size(), 0u);
    EXPECT_EQ(slot_count(), 0);
}

// What stands at GAMEINFO.QRV may be no regular file, or the disk may be
// full: the sysop gets a line, the caller is told the new game was not saved,
// and nothing is damaged.
TEST_F(GameFile, NewGameThatCannotBeSavedIsToldAndDamagesNothing) {
    write_file("private.txt", "private\r\n");
    // Each entry puts something other than a plain game file at the name. The link does lead to a
    // regular file, so opening it without a look at the link itself would reach private.txt; its
    // text is compared afterwards.
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"a directory", [] { std::filesystem::create_directory(kGameFileName); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo(kGameFileName, 0644), 0); }},
        {"a link to a private file", [] { std::filesystem::create_symlink("private.txt", kGameFileName); }},
    };
    for (const auto& [what, make] : kinds) {
        SCOPED_TRACE(what);
        make();
        start_remote(false);
        // The key is queued beforehand because the door runs on the test's own thread: once the
        // call waits for a key, nothing else could type one.
        link.incoming.push_back(' ');
        ::testing::internal::CaptureStderr();
        open_game_file(call);
        GameInHand game;
        EXPECT_FALSE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("GAMEINFO.QRV is not a regular file"), std::string::npos) << said;
        EXPECT_NE(link.outgoing.find("Your new game could not be saved."), std::string::npos);
        EXPECT_EQ(read_back("private.txt"), "private\r\n");
        EXPECT_FALSE(file_present("LOCK.QRV"));
        // Removes the link itself and not the file it points to, so private.txt is still there.
        // The directory goes too, as it is empty.
        std::filesystem::remove(kGameFileName);
    }

    // The full disk needs a small file system of its own. Where none can be mounted the test is
    // reported as skipped, but the checks above have already run by then.
    ScratchDisk disk(directory + "/disk", "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    // The game file is named without a path, so changing the working directory is what moves it to
    // the small disk.
    std::filesystem::current_path(disk.path());
    // All three slots are in use, so the new game could only be appended as slot 4. The file is
    // written and remembered before the disk is filled.
    write_game_file(games_in_use(3));
    const std::string before = read_game_file();
    ASSERT_TRUE(disk.fill());
    start_remote(false);
    link.incoming.push_back(' ');
    GameInHand game;
    EXPECT_FALSE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game)) << "a full disk";
    EXPECT_NE(link.outgoing.find("Your new game could not be saved."), std::string::npos);
    EXPECT_EQ(read_game_file(), before);
    // Leaves the small disk before it goes out of scope, since a file system is busy while it
    // holds a process's working directory.
    std::filesystem::current_path(directory);
}

struct PlacementCase {
    const char* what;
    // The bytes of the whole file before the new game, record 0 included.
    std::string file;
    int slot;
};

TEST_F(GameFile, NewGameTakesTheFirstFreeSlotOrAppendsOne) {
    std::vector<GameRecord> third_free = games_in_use(5);
    // Slots count from 1 and the vector from 0, so element 2 is slot 3.
    third_free[2] = free_slot();
    std::vector<GameRecord> second_and_fourth_free = games_in_use(5);
    second_and_fourth_free[1] = free_slot();
    second_and_fourth_free[3] = free_slot();
    std::vector<GameRecord> free_in_small_letters = games_in_use(3);
    free_in_small_letters[1].player1 = "wAITING";
    const PlacementCase cases[] = {
        {"an empty file has no slots; record 0 stays a gap", "", 1},
        {"a file of record 0 alone", game_file_text({}), 1},
        {"slots 1 to 5 in use: slot 6 is appended", game_file_text(games_in_use(5)), 6},
        {"slot 3 free", game_file_text(third_free), 3},
        {"the first of two free slots", game_file_text(second_and_fourth_free), 2},
        {"a free mark stored in other letters still marks a free slot", game_file_text(free_in_small_letters), 2},
        {"998 in use: the last slot there may be", game_file_text(games_in_use(998)), 999},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        start_local(kToday);
        write_file(kGameFileName, c.file);
        GameInHand game;
        ASSERT_TRUE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
        EXPECT_EQ(game.slot, c.slot);
        EXPECT_EQ(game.record.player1, "Ann Lee");
        const std::string after = read_game_file();
        // The file must end up as long as it was or just long enough for the slot, whichever is
        // more. An empty file and slot 1 give max(0, 2 * 176) / 176 = 2 records; five games and
        // slot 3 give max(6 * 176, 4 * 176) / 176 = 6, so nothing is cut off.
        const std::size_t records =
            std::max(c.file.size(), static_cast<std::size_t>(c.slot + 1) * kRecordSize) / kRecordSize;
        ASSERT_EQ(after.size(), records * kRecordSize);
        EXPECT_EQ(significant(slot_text(after, c.slot)), new_game_slot("Ann Lee"));
        for (int n = 0; n < static_cast<int>(records); ++n) {
            if (n == c.slot) continue;
            // A record that the old file did not reach must be all zeros. That happens with the
            // empty file, where slot 1 is written past the end and record 0 becomes a gap.
            const std::string before = n * kRecordSize < c.file.size() ? slot_text(c.file, n)
                                                                       : std::string(kRecordSize, '\0');
            ASSERT_EQ(slot_text(after, n), before) << "record " << n;
        }
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

TEST_F(GameFile, CreatorsNameIsCutToThirtyCharacters) {
    const std::string thirty(30, 'x');
    // One name fills the field exactly and the other is five characters too long. Both must give
    // the same stored slot, and the record handed back must hold the cut name too, so that memory
    // and file agree.
    for (const std::string& name : {thirty, thirty + "yyyyy"}) {
        start_local(kToday);
        write_game_file({});
        GameInHand game;
        ASSERT_TRUE(start_new_game(call, std::nullopt, name, 65, 22, game));
        EXPECT_EQ(significant(slot_text(read_game_file(), 1)), new_game_slot(thirty));
        EXPECT_EQ(game.record.player1, thirty);
    }
}

TEST_F(GameFile, NewGameIsNotWrittenOnceTheCallerIsGone) {
    write_game_file(games_in_use(2));
    const std::string before = read_game_file();
    start_remote(true);
    link.carrier = false;
    GameInHand game;
    // The call succeeds although nothing is written, so a true result does not by itself prove
    // that the game is in the file.
    ASSERT_TRUE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
    EXPECT_EQ(game.slot, 3) << "the slot is still given, the call is about to end";
    EXPECT_EQ(read_game_file(), before);
}

TEST_F(GameFile, FullFileShowsTheMessageWaitsForAKeyAndWritesNothing) {
    write_game_file(games_in_use(999));
    const std::string before = read_game_file();
    const std::string message = "Sorry, all games are currently full.  Please check back later.\r\n";
    for (const bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "colour" : "no colour");
        start_remote(ansi);
        cursor_to(call, 65, 22);  // the menu prompt
        // One key is enough: the test later checks that the queue is empty, so the wait must take
        // this one.
        link.incoming.push_back('x');
        // Taken after the cursor was placed, so that sent holds only what start_new_game sends and
        // the message can be expected at its very start.
        const std::size_t mark = link.outgoing.size();
        GameInHand game;
        EXPECT_FALSE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
        const std::string sent = link.outgoing.substr(mark);
        EXPECT_EQ(sent.find((ansi ? "\x1b[1;31m" : "") + message), 0u) << sent;
        EXPECT_NE(sent.find("Press Any Key to Continue: "), std::string::npos);
        EXPECT_TRUE(link.incoming.empty()) << "the key was taken";
        // ANSI sequences: go to row 22, column 1, erase to the end of the line, go to row 22,
        // column 65. They are expected without colour as well; only the colour code before the
        // message depends on ansi.
        const std::string erase_and_return = "\x1b[22;1H\x1b[K\x1b[22;65H";
        ASSERT_GE(sent.size(), erase_and_return.size());
        EXPECT_EQ(sent.substr(sent.size() - erase_and_return.size()), erase_and_return)
            << "the message's row is erased and the cursor goes back to the prompt";
        // Drawn from everything sent during the call and not from the part after the mark, because
        // the screen also depends on where the cursor stood before. Rows count from 0 here, so
        // rows[21] is row 22.
        const SentScreen screen = render_caller_screen(link.outgoing);
        EXPECT_EQ(screen.rows[21], std::string(80, ' '));
        EXPECT_EQ(screen.cursor_col, 65);
        EXPECT_EQ(screen.cursor_row, 22);
        EXPECT_EQ(read_game_file(), before);
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

// --- Reading slots --------------------------------------------------------

TEST_F(GameFile, ReadingPastTheLastSlotLeavesTheRecordAndShowsNothing) {
    const GameRecord kept = game_between("Kept Record", "Bob Smith");
    // The first number past the end of a file with two slots, the highest number a slot can have,
    // and one beyond that limit.
    for (const int n : {3, 999, 1000}) {
        SCOPED_TRACE(n);
        write_game_file(games_in_use(2));
        // Filled with a known game first, so that a failed read that cleared or half filled the
        // record would show.
        GameRecord record = kept;
        EXPECT_FALSE(read_game(n, record));
        EXPECT_EQ(record, kept);
    }
    EXPECT_FALSE(local_screen_shows("Error"));
}

struct StoredTextCase {
    const char* what;
    // Offset within the record: 0 for player 1, 31 for player 2, 62 for the date of the last move
    // and 105 for the message.
    std::size_t at;
    std::string stored;  // the field's bytes, length byte first
    // Tells which member to compare, so one loop can check fields that differ from case to case.
    std::string GameRecord::*field;
    std::string read;
};

TEST_F(GameFile, StoredTextsReadBackNameCasedAndWithinTheirRoom) {
    // The length byte 31 is one more than a name has room for. Only the first 31 bytes are stored,
    // which is the length byte and 30 letters, so the field is full but the date after it stays
    // whole.
    const std::string thirty_one = std::string(1, '\x1f') + std::string(31, 'q');
    // A length byte that claims more than the field has room for is cut to the room: 200 or 31
    // reads as 30 letters, 11 as a date of 10 characters, 255 as 70 characters of message. In the
    // date the literal is split after \x0b because the digits that follow would otherwise count as
    // part of the hex escape.
    const StoredTextCase cases[] = {
        {"player 1 in small letters", 0, text_field("jOHN smith", 30), &GameRecord::player1, "John Smith"},
        {"player 2 in capitals", 31, text_field("ANN LEE", 30), &GameRecord::player2, "Ann Lee"},
        {"a name whose length byte claims 200", 0, std::string(1, '\xc8') + std::string(30, 'q'),
         &GameRecord::player1, "Q" + std::string(29, 'q')},
        {"a name whose length byte claims 31", 31, thirty_one.substr(0, 31), &GameRecord::player2,
         "Q" + std::string(29, 'q')},
        {"a date whose length byte claims 11", 62, "\x0b" "03/07/1994", &GameRecord::last_played, "03/07/1994"},
        {"a message whose length byte claims 255", 105, std::string(1, '\xff') + std::string(70, 'm'),
         &GameRecord::message, std::string(70, 'm')},
    };
    for (const StoredTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = game_file_text({game_between("Ann Lee", "Bob Smith")});
        // Slot 1 begins one record into the file. As many bytes are replaced as are put in, so the
        // fields behind keep their offsets.
        file.replace(kRecordSize + c.at, c.stored.size(), c.stored);
        write_file(kGameFileName, file);
        GameRecord record;
        ASSERT_TRUE(read_game(1, record));
        EXPECT_EQ(record.*c.field, c.read);
        EXPECT_EQ(record.turn, 1) << "the fields after it are where they belong";
        EXPECT_EQ(record.move_number, 3);
        EXPECT_EQ(record.shift_style, 2);
    }
}

// --- Listings: every slot in one read -------------------------------------

struct ListingCase {
    const char* what;
    std::string file;
    // The number of whole records after record 0, never more than 999.
    std::size_t slots;
};

// The listing of a file holds exactly the slots that reading slot by slot
// finds, read the same way, however the file ends.
TEST_F(GameFile, ListingHoldsTheSlotsThatReadingSlotBySlotFinds) {
    std::vector<GameRecord> odd = games_in_use(3);
    odd[0].player1 = "jOHN smith";
    odd[1] = free_slot();
    odd[2].message = "See you";
    std::string long_name = game_file_text({game_between("Ann Lee", "Bob Smith")});
    // Byte 176 is the first byte of slot 1, which is the length byte of player 1.
    long_name[kRecordSize] = '\xc8';  // player 1's length byte claims 200
    const std::string full = game_file_text(games_in_use(999));
    // Only whole records count. The 175 bytes after slot 2 are one short of a record, so two slots
    // remain, and a file shorter than record 0 has none. The last case adds a valid record as
    // number 1000, which is ignored.
    const ListingCase cases[] = {
        {"an empty file", "", 0},
        {"record 0 alone", game_file_text({}), 0},
        {"record 0 cut short", std::string(100, '\0'), 0},
        {"a partial record after slot 2", game_file_text(games_in_use(2)) + std::string(175, 'x'), 2},
        {"names in odd letters, a free slot, a message", game_file_text(odd), 3},
        {"a name whose length byte claims 200", long_name, 1},
        {"999 slots", full, 999},
        {"slots past 999 are none", full + record_text(game_between("Past The", "Last Slot")), 999},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kGameFileName, c.file);
        // The same file is read in three ways that must agree: its bytes parsed in memory, slot by
        // slot through read_game, and whole from the disk through read_listing.
        const GameListing listed = listing_of(c.file);
        ASSERT_EQ(listed.slots.size(), c.slots);
        EXPECT_EQ(slot_count(), static_cast<int>(c.slots));
        for (std::size_t i = 0; i < c.slots; ++i) {
            GameRecord record;
            ASSERT_TRUE(read_game(static_cast<int>(i + 1), record));
            ASSERT_EQ(listed.slots[i], record) << "slot " << i + 1;
        }
        const GameListing read = read_listing();
        EXPECT_FALSE(read.unreadable);
        EXPECT_EQ(read.slots, listed.slots) << "the file read whole lists the same";
    }
    file_remove(kGameFileName);
    // A missing file lists as empty and is no error, unlike a file that is there but cannot be
    // read.
    EXPECT_TRUE(read_listing().slots.empty()) << "no file";
    EXPECT_FALSE(local_screen_shows("Error"));
}

// Each look at every game (the counts, the free-slot search, the purge) opens
// the game file once; only a slot that is changed is read again, under the
// lock, and written.
TEST_F(GameFile, EachLookAtAllGamesOpensTheGameFileOnce) {
    std::vector<GameRecord> all = games_in_use(998);
    std::vector<GameRecord> one_free = all;
    // Element 500 is slot 501, and element 700 below is slot 701.
    one_free[500] = free_slot();
    std::vector<GameRecord> one_stale = all;
    one_stale[700].last_played = "01/01/1994";
    struct Case {
        const char* what;
        std::vector<GameRecord> slots;
        std::function<void()> look;
        // How often the game file may be opened. A new game takes two, the search and the write. A
        // purge takes one for the listing, and two more for a slot it frees: the second read and
        // the write.
        int opens;
    };
    const std::vector<Case> cases = {
        {"counting a caller's games", all, [] { EXPECT_EQ(count_open_games("Bob Smith"), 998); }, 1},
        {"a new game in slot 999: the search, the write", all,
         [this] {
             GameInHand game;
             ASSERT_TRUE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
             EXPECT_EQ(game.slot, 999);
         },
         2},
        {"a new game in the free slot 501", one_free,
         [this] {
             GameInHand game;
             ASSERT_TRUE(start_new_game(call, std::nullopt, "Ann Lee", 65, 22, game));
             EXPECT_EQ(game.slot, 501);
         },
         2},
        {"a purge that frees nothing", all, [this] { purge_inactive_games(call, std::nullopt); }, 1},
        {"a purge that frees slot 701: read again under the lock, written", one_stale,
         [this] { purge_inactive_games(call, std::nullopt); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_game_file(c.slots);
        // The watch begins after the file has been written, so the test's own opening of it is not
        // counted.
        const int watch = watch_opens();
        ASSERT_GE(watch, 0);
        c.look();
        EXPECT_EQ(count_opens(watch, kGameFileName, 100000, -1, 0), c.opens);
        close(watch);
    }
    // The file is still as the last case left it. This shows that its three opens did free the
    // game; the caller had joined the registry in SetUp, without which nothing would be freed.
    EXPECT_EQ(slot_record(701).player1, kWaiting) << "the last purge freed the stale game";
}

// A game file that holds games but cannot be read: said once on the local
// console, not once a slot; no game counts and none is freed.
TEST_F(GameFile, AGameFileThatCannotBeReadIsToldOnceAndListsNoGames) {
    GameRecord stale = game_between("Ann Lee", "Bob Smith");
    stale.last_played = "01/01/1994";
    write_game_file({stale, stale, stale});
    const std::string before = read_game_file();
    // The ordinary user must be able to enter the directory, so that it is the file's own mode
    // that stops the read and not the path to it.
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    ASSERT_EQ(chmod(kGameFileName, 0), 0);
    const bool as_ordinary_user = geteuid() == 0;  // root may read any file
    if (as_ordinary_user) {
        // The group changes first, because a process that has given up root as its user may no
        // longer change its group. On the way back the order is reversed: the user becomes root
        // again and may then restore the group.
        ASSERT_TRUE(setegid(kOrdinaryUser) == 0 && seteuid(kOrdinaryUser) == 0);
    }
    // Three looks at the file, which should give three error lines. Checks wait until the rights
    // are restored, so a failed one cannot leave the process running as the other user.
    const GameListing listed = read_listing();
    const int counted = count_open_games("Ann Lee");
    purge_inactive_games(call, std::nullopt);
    if (as_ordinary_user) {
        ASSERT_TRUE(seteuid(0) == 0 && setegid(0) == 0);
    }
    // Needed before the file is compared: where the tests do not run as root, mode 0 would keep
    // the test itself from reading it.
    ASSERT_EQ(chmod(kGameFileName, 0644), 0);

    EXPECT_TRUE(listed.unreadable);
    EXPECT_TRUE(listed.slots.empty());
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(read_game_file(), before);
    // The file holds three slots, so an error for each slot at each look would give more lines,
    // and the later ones would name record #2 or #3.
    int lines = 0;
    for (int row = 1; row <= 25; ++row) {
        if (local_row(row).find(" \x16 Error reading file GAMEINFO.QRV record #1.") != std::string::npos) ++lines;
    }
    EXPECT_EQ(lines, 3) << "one line for each of the three looks";
    EXPECT_FALSE(local_screen_shows("record #2"));
    EXPECT_FALSE(local_screen_shows("Removing"));
}

// --- Counting a caller's games --------------------------------------------

struct CountCase {
    const char* what;
    std::vector<GameRecord> slots;
    int count;
};

TEST_F(GameFile, CountOpenGamesCountsGamesInPlayAndTheCallersOwnOpenGames) {
    // A game counts for either player while it is in play, but not once it is finished or its
    // player 1 is the free mark. In the mix Ann has slot 1 (waiting for an opponent), slot 3 (as
    // player 2) and slot 5 (as player 1). Slot 4 is finished and slot 6 is freed, which leaves 3.
    const CountCase cases[] = {
        {"no slots", {}, 0},
        {"own game waiting for an opponent", {game_between("Ann Lee", "Waiting")}, 1},
        {"player 1 of a game in play", {game_between("Ann Lee", "Bob Smith", 2)}, 1},
        {"player 2 of a game in play", {game_between("Bob Smith", "Ann Lee")}, 1},
        {"finished games, either side",
         {with_status(game_between("Ann Lee", "Bob Smith"), 1), with_status(game_between("Bob Smith", "Ann Lee"), 2),
          with_status(game_between("Ann Lee", "Bob Smith"), 3), with_status(game_between("Ann Lee", "Bob Smith"), 4),
          with_status(game_between("Bob Smith", "Ann Lee"), 5)},
         0},
        {"player 2 of a freed slot", {game_between("Waiting", "Ann Lee")}, 0},
        {"other callers' games and a free slot",
         {game_between("Bob Smith", "Waiting"), game_between("Bob Smith", "Cy Young"), free_slot()}, 0},
        {"a name stored in small letters", {game_between("ann lee", "Waiting")}, 1},
        {"a mix",
         {game_between("Ann Lee", "Waiting"), free_slot(), game_between("Bob Smith", "Ann Lee"),
          with_status(game_between("Ann Lee", "Bob Smith"), 3), game_between("Ann Lee", "Cy Young"),
          game_between("Waiting", "Ann Lee")},
         3},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_game_file(c.slots);
        EXPECT_EQ(count_open_games("Ann Lee"), c.count);
    }
}

// --- Freeing stale games --------------------------------------------------

std::string date_of(const ClockReading& day) {
    char text[32];
    // Month, day and year with leading zeros, as the file stores dates: 1994, 4, 6 becomes
    // "04/06/1994", the 10 characters the field has room for.
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", day.month, day.day, day.year);
    return text;
}

struct PurgeCase {
    const char* what;
    ClockReading today;
    // The text as stored, which need not be a date.
    std::string last_played;
    bool freed;
};

TEST_F(GameFile, PurgeFreesGamesNotPlayedForMoreThanThirtyDays) {
    // Thirty days are kept and 31 are not: from 03/07 to 04/06 is 24 + 6 = 30. Across the year
    // end, 12/16 to 01/15 is 15 + 15 = 30. In 1996 February has 29 days, so 01/31 to 03/01 is 29 +
    // 1 = 30; counted with 28 days, 01/30 would come to 30 as well and its game would wrongly
    // stay. Text that is no date counts as stale, a future date does not.
    const PurgeCase cases[] = {
        {"30 days ago", {1994, 4, 6, 9, 0, 0}, "03/07/1994", false},
        {"31 days ago", {1994, 4, 6, 9, 0, 0}, "03/06/1994", true},
        {"played today", {1994, 4, 6, 9, 0, 0}, "04/06/1994", false},
        {"a date to come", {1994, 4, 6, 9, 0, 0}, "04/07/1994", false},
        {"never played", {1994, 4, 6, 9, 0, 0}, "Never", true},
        {"no date at all", {1994, 4, 6, 9, 0, 0}, "", true},
        {"30 days across a year end", {1995, 1, 15, 9, 0, 0}, "12/16/1994", false},
        {"31 days across a year end", {1995, 1, 15, 9, 0, 0}, "12/15/1994", true},
        {"30 days across a leap February", {1996, 3, 1, 9, 0, 0}, "01/31/1996", false},
        {"31 days across a leap February", {1996, 3, 1, 9, 0, 0}, "01/30/1996", true},
    };
    for (const PurgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        start_local(c.today);
        // start_local has just taken the call out of the registry, and the purge frees nothing for
        // a caller who is not in it.
        join_node_registry(call, kNodeRegistryFile, "Ann Lee");
        // Slot 1 is never stale, whatever day the case takes as today. It must come through byte
        // for byte, also when the slot next to it is freed.
        GameRecord played_today = game_between("Cy Young", "Dee Dee");
        played_today.last_played = date_of(c.today);
        GameRecord tested = game_between("Ann Lee", "Bob Smith", 2);
        tested.last_played = c.last_played;
        // A message and a filled cell give the slot contents that would be lost if freeing cleared
        // the whole record.
        tested.message = "Your move";
        tested.cells[4] = 1;
        write_game_file({played_today, tested});
        const std::string before = read_game_file();

        purge_inactive_games(call, std::nullopt);

        const std::string after = read_game_file();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(slot_text(after, 1), slot_text(before, 1));
        const std::string line = " \x16 Removing game #2 due to inactivity.";
        if (c.freed) {
            // The first 31 bytes are player 1's length byte and name. Writing the free mark there
            // is all that freeing does; player 2, the date, the board and the message stay.
            EXPECT_EQ(significant(slot_text(after, 2)).substr(0, 31), text_field("Waiting", 30));
            EXPECT_EQ(slot_text(after, 2).substr(31), slot_text(before, 2).substr(31)) << "only player 1 changes";
            EXPECT_TRUE(local_screen_shows(line));
        } else {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(local_screen_shows("Removing"));
        }
        EXPECT_FALSE(local_screen_shows("#1 "));
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

TEST_F(GameFile, PurgeLeavesFreeSlotsUntouched) {
    // By its date alone this slot would be long overdue, so only the free mark keeps the purge
    // from treating it as a stale game.
    GameRecord old_free = free_slot();
    old_free.last_played = "01/01/1990";
    std::string file = game_file_text({old_free, game_between("Bob Smith", "Ann Lee"), old_free});
    // Written back, the free mark would come out name-cased and the bytes past
    // the texts zeroed.
    file.replace(kRecordSize + 1, 7, "WAITING");
    // Byte 40 lies in player 2's field, which covers 31 to 61. A name of seven letters ends at 38,
    // so this byte is not part of the text and would be lost if the record were read and written
    // back.
    file[kRecordSize + 40] = 'z';
    GameRecord stale = game_between("Ann Lee", "Bob Smith");
    stale.last_played = "01/01/1994";
    // The stale game becomes slot 4, behind the free slots 1 and 3, so the purge has to pass both
    // of them and still do its work.
    file += record_text(stale);
    write_file(kGameFileName, file);

    purge_inactive_games(call, std::nullopt);

    const std::string after = read_game_file();
    // Four records: record 0 and slots 1 to 3.
    EXPECT_EQ(after.substr(0, 4 * kRecordSize), file.substr(0, 4 * kRecordSize));
    EXPECT_EQ(significant(slot_text(after, 4)).substr(0, 31), text_field("Waiting", 30));
    EXPECT_TRUE(local_screen_shows(" \x16 Removing game #4 due to inactivity."));
    EXPECT_FALSE(local_screen_shows("game #1 "));
    EXPECT_FALSE(local_screen_shows("game #3 "));
}

// Another node holds the lock while it plays a turn in a slot that looked
// stale; the purge must see the new turn, not free the game. The other node
// holds the lock as a live node does, its kernel lock with it, so the purge
// waits for it however long; it plays once the purge has come to the lock.
TEST_F(GameFile, PurgeKeepsATurnPlayedMeanwhileByAnotherNode) {
    GameRecord stale = game_between("Ann Lee", "Bob Smith");
    stale.last_played = "01/01/1994";
    write_game_file({stale});
    // Differs from the stale game in date, move number and turn. If the purge wrote back the
    // record from its first look, any of these would give it away.
    GameRecord played = stale;
    played.last_played = "03/07/1994";
    played.move_number = 4;
    played.turn = 2;
    const std::string played_bytes = record_text(played);

    const pid_t other_node = start_node_holding_lock(1, played_bytes);
    ASSERT_GT(other_node, 0) << "the other node did not take the lock";
    purge_inactive_games(call, std::nullopt);
    // Waits for the other node's end before the file is read, so its write is complete.
    ASSERT_TRUE(node_ended_cleanly(other_node));

    EXPECT_EQ(slot_text(read_game_file(), 1), played_bytes);
    EXPECT_FALSE(local_screen_shows("Removing"));
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

// Callers in the door on another node, standing in for that node's process:
// it joins the registry (or tries to, where it need not manage) and stays
// until the pipe closes.
struct OtherNode {
    pid_t pid = -1;
    // The write end of the pipe that keeps the node alive; whoever holds this struct must pass it
    // to leave, which closes it.
    int release_fd = -1;
};

// Two pipes tie the processes together. Over ready the child reports one byte once it has tried to
// join, so the caller of this function goes on only after that. On release the child waits until
// the parent's end is closed. With must_join false, a failed join is not a test failure.
OtherNode other_node_with(const std::string& caller, bool must_join = true) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // The child gives up its own copy of the write end. If it kept it, its read below would
        // never see the end of the pipe and it would wait for ever.
        close(release[1]);
        Call call;  // the other node's own
        const char joined = join_node_registry(call, kNodeRegistryFile, caller) ? 'y' : 'n';
        // _exit ends the child at once, without the parent's cleanup: the fork copied the whole
        // test program, with its buffered output and exit handlers.
        if (write(ready[1], &joined, 1) != 1) _exit(2);
        char ignored = 0;
        while (read(release[0], &ignored, 1) > 0) {
        }
        // Ends without leaving the registry, so its entry stays in the file and only its locks go
        // with the process.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before it reports makes the read below
    // return 0 instead of blocking.
    close(ready[1]);
    close(release[0]);
    char joined = 'n';
    if (read(ready[0], &joined, 1) != 1 || (must_join && joined != 'y')) ADD_FAILURE() << "the other node did not join";
    close(ready[0]);
    return {pid, release[1]};
}

void leave(OtherNode& node) {
    // Closing the pipe ends the child's wait. waitpid then returns only when the process is gone
    // and the kernel has dropped its locks, so a purge straight after this sees the node as gone.
    close(node.release_fd);
    int status = 0;
    EXPECT_EQ(waitpid(node.pid, &status, 0), node.pid);
}

// Games are freed only when none of their players is in the door elsewhere:
// a new game whose creator is choosing its style on another node, and an old
// game whose player is in the middle of a turn there, stay until they leave.
// The caller's own unplayed game is freed at the end of the caller's call.
TEST_F(GameFile, PurgeKeepsTheGamesOfCallersInTheDoorOnOtherNodes) {
    GameRecord old_game = game_between("Dee Dee", "Cy Young");
    old_game.last_played = "01/01/1994";
    GameRecord nobodys_old_game = game_between("Eve Ames", "Fay Wray");
    nobodys_old_game.last_played = "01/01/1994";
    // Slot 1 is Cy's new game and slot 2 an old game in which he is player 2, so one caller on the
    // other node protects both. Slot 3 is the caller's own unplayed game, and slot 4 has no player
    // in the door.
    const std::vector<GameRecord> slots = {new_game_record("Cy Young"), old_game, new_game_record("Ann Lee"),
                                           nobodys_old_game};
    write_game_file(slots);
    join_node_registry(call, kNodeRegistryFile, "Ann Lee");

    OtherNode cy = other_node_with("Cy Young");
    purge_inactive_games(call, std::nullopt);
    EXPECT_EQ(slot_record(1).player1, "Cy Young") << "choosing the style on another node";
    EXPECT_EQ(slot_record(2).player1, "Dee Dee") << "its player 2 is in the door";
    EXPECT_EQ(slot_record(3).player1, kWaiting) << "the caller's own game, never played";
    EXPECT_EQ(slot_record(4).player1, kWaiting);

    leave(cy);
    purge_inactive_games(call, std::nullopt);
    EXPECT_EQ(slot_record(1).player1, kWaiting) << "freed once its creator has left";
    EXPECT_EQ(slot_record(2).player1, kWaiting);
    leave_node_registry(call);
}

// --- The purge and a registry it cannot trust -----------------------------

bool lock_whole_file_for_reading(const char* name) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);  // left open: the lock lasts with the process
    // The start and length stay 0. A length of 0 means up to the end of the file however far it
    // grows, so records added later are covered too. The lock belongs to the open file, and
    // F_OFD_SETLK fails at once instead of waiting if another lock is in the way.
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Bob is in the middle of a turn on another node in a game last played long
// ago; Eve's and Fay's old game has nobody in the door. When the registry of
// who is in the door cannot be trusted, the purge frees neither and says so;
// with a sound registry it frees only the game nobody plays.
TEST_F(GameFile, PurgeFreesNothingWhileTheRegistryCannotBeTrusted) {
    struct Case {
        const char* what;
        std::function<void(Outsider&)> before_joins;  // done before the nodes join
        std::function<void()> after_joins;            // done while they are in
        bool trusted;
        bool ordinary_user = false;  // the nodes run as an ordinary user (root may open anything)
    };
    const auto none = [] {};
    const auto nothing_before = [](Outsider&) {};
    // The first case is the control: with a sound registry Eve's game must go, which shows that in
    // the others it is the registry that keeps it. Three cases cut or replace the file under nodes
    // that have already joined, and one swaps in a directory. The last two prepare a file before
    // the nodes come to it.
    const std::vector<Case> cases = {
        {"sound", nothing_before, none, true},
        {"cut to nothing", nothing_before, [] { ASSERT_EQ(truncate(kNodeRegistryFile, 0), 0); }, false},
        {"replaced by a rename",
         nothing_before,
         [] {
             write_file("NEW.QRV", "");
             ASSERT_EQ(rename("NEW.QRV", kNodeRegistryFile), 0);
         },
         false},
        {"a link to itself moved away",
         nothing_before,
         [] {
             ASSERT_EQ(rename(kNodeRegistryFile, "MOVED.QRV"), 0);
             ASSERT_EQ(symlink("MOVED.QRV", kNodeRegistryFile), 0);
         },
         false},
        {"a directory",
         nothing_before,
         [] {
             ASSERT_EQ(unlink(kNodeRegistryFile), 0);
             ASSERT_EQ(mkdir(kNodeRegistryFile, 0755), 0);
         },
         false},
        {"another user's file of mode 0444",
         [](Outsider&) {
             write_file(kNodeRegistryFile, "");
             ASSERT_EQ(chmod(kNodeRegistryFile, 0444), 0);
             // Only root may give a file away. Mode 0444 denies writing to its owner too, so a
             // node running as user 65534 cannot open it for writing.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(kNodeRegistryFile, 65534, 65534), 0);
             }
         },
         none, false, true},
        {"read-locked whole by another user",
         [](Outsider& outsider) {
             write_file(kNodeRegistryFile, "");
             // The read lock conflicts with the write lock a node would need on any record of the
             // file, so no node can claim one while the outsider lives.
             outsider = start_outsider([] { return lock_whole_file_for_reading(kNodeRegistryFile); });
         },
         none, false},
    };
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    GameRecord bobs = game_between("Ann Lee", "Bob Smith", 2);
    bobs.last_played = "01/01/1994";
    GameRecord nobodys = game_between("Eve Ames", "Fay Wray");
    nobodys.last_played = "01/01/1994";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call leaves while the old file still exists. The file is then removed, so that each
        // case starts without the entries and damage of the one before.
        leave_node_registry(call);
        std::filesystem::remove(kNodeRegistryFile);
        write_game_file({bobs, nobodys});
        start_local(kToday);
        Outsider outsider;
        // The order matters: the file is prepared with the test's own rights, then the rights are
        // dropped, then this node and Bob's join. Bob's process is forked while the rights are
        // dropped and so runs with the same ones.
        c.before_joins(outsider);
        const bool as_ordinary_user = c.ordinary_user && geteuid() == 0;
        if (as_ordinary_user) {
            ASSERT_TRUE(setegid(kOrdinaryUser) == 0 && seteuid(kOrdinaryUser) == 0);
        }
        join_node_registry(call, kNodeRegistryFile, "Cy Young");
        // Bob may fail to join, as in the cases where the registry is unusable from the start.
        OtherNode bob = other_node_with("Bob Smith", false);
        if (as_ordinary_user) {
            // Root's rights are back before the purge, so it is the registry and not the access to
            // the game file that decides the result.
            ASSERT_TRUE(seteuid(0) == 0 && setegid(0) == 0);
        }
        c.after_joins();

        purge_inactive_games(call, std::nullopt);
        // Holds in all cases for two different reasons: with a sound registry Bob is found in the
        // door, and otherwise no game is freed at all.
        EXPECT_EQ(slot_record(1).player1, "Ann Lee") << "Bob is in the middle of a turn";
        EXPECT_EQ(slot_record(2).player1, c.trusted ? kWaiting : "Eve Ames");
        EXPECT_EQ(local_screen_shows("No game is freed for inactivity"), !c.trusted);

        leave(bob);
        stop_outsider(outsider);
        leave_node_registry(call);
        // remove_all and remove accept a name that is not there, and the registry's name may hold
        // a file, a link or a directory by now.
        std::filesystem::remove_all(kNodeRegistryFile);
        std::filesystem::remove("MOVED.QRV");
    }
}

// Dee's node died in the door; what is left of her entry cannot keep her
// game from the purge: a read lock another user keeps on her record, or a
// write lock on a record that names a process of this machine that is gone.
TEST_F(GameFile, PurgeFreesTheGameOfACallerWhoseEntryOnlyLooksHeld) {
    struct Case {
        const char* what;
        std::function<void(Outsider&, int&)> hold;  // may leave a descriptor to close at the end
    };
    const std::vector<Case> cases = {
        {"read lock of another user on the dead node's record",
         [](Outsider& outsider, int&) {
             outsider = start_outsider([] {
                 const int fd = open(kNodeRegistryFile, O_RDONLY | O_CLOEXEC);
                 struct flock range {};
                 range.l_type = F_RDLCK;
                 range.l_whence = SEEK_SET;
                 // Registry records are 256 bytes long. The fixture's call joined first and has
                 // the one at 0, so Dee's node took the one at 256.
                 range.l_start = 256;  // the record after this node's
                 range.l_len = 256;
                 return fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0;
             });
         }},
        {"write lock on a record naming a process that has ended",
         [](Outsider&, int& fd) {
             // The lock goes with this descriptor and not with the process, so it stands apart
             // from any the call itself has on the registry. The descriptor is handed back open,
             // because closing it would drop the lock before the purge looks.
             fd = open(kNodeRegistryFile, O_RDWR | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             struct flock range {};
             range.l_type = F_WRLCK;
             range.l_whence = SEEK_SET;
             range.l_start = 256;
             range.l_len = 256;
             ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
         }},
    };
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    GameRecord dees = game_between("Dee Dee", "Cy Young");
    dees.last_played = "01/01/1994";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_game_file({dees});
        OtherNode dee = other_node_with("Dee Dee");
        // The entry is left behind but no longer locked, which lets the case put its own lock on
        // that record next.
        leave(dee);  // it ends without leaving the registry, as a killed node does
        Outsider outsider;
        // Stays -1 when the case opens nothing in this process; the close at the end depends on
        // that.
        int held = -1;
        c.hold(outsider, held);

        purge_inactive_games(call, std::nullopt);
        EXPECT_EQ(slot_record(1).player1, kWaiting);
        stop_outsider(outsider);
        if (held >= 0) close(held);
    }
}

// --- Nodes starting games at the same moment -------------------------------

std::string node_name(int node) { return "Node " + std::string(1, static_cast<char>('A' + node)); }

TEST_F(GameFile, NodesStartingGamesAtOnceNeverShareASlot) {
    constexpr int kNodes = 8;
    constexpr int kRounds = 4;
    std::vector<GameRecord> slots = games_in_use(6);
    slots[1] = free_slot();
    slots[4] = free_slot();
    const std::string initial = game_file_text(slots);
    // Slots 2 and 5 are free among the first six. Eight nodes fill those two and then append six
    // more, 7 to 12, in whatever order they get there.
    const std::set<int> expected_slots = {2, 5, 7, 8, 9, 10, 11, 12};

    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_file(kGameFileName, initial);
        // The starting gate. Nothing is written to it: the nodes block reading it and are released
        // together when its last write end closes.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> nodes;
        int slot_of_node[kNodes] = {};
        for (int node = 0; node < kNodes; ++node) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each child has to close its copy of the write end. One left open would keep the
                // gate shut for every node after the parent has let go.
                close(go[1]);
                // The fork copied the fixture's call, so each child starts with a fresh local call
                // of its own.
                reset_door_for_test(call, nullptr, false);
                char byte = 0;
                // Every node waits here until the parent lets them all go.
                const ssize_t ignored = read(go[0], &byte, 1);
                static_cast<void>(ignored);
                GameInHand game;
                const bool started = start_new_game(call, std::nullopt, node_name(node), 65, 22, game);
                // The exit status brings the slot back to the parent. It holds 8 bits, enough for
                // slots up to 12 here, and 255 stands for a game that could not be started.
                _exit(started ? game.slot : 255);
            }
            nodes.push_back(pid);
        }
        close(go[0]);
        // By now every child has been forked, and this closes the parent's write end, so all of
        // them go on at nearly the same moment.
        close(go[1]);

        std::set<int> taken;
        for (int node = 0; node < kNodes; ++node) {
            int status = 0;
            const pid_t pid = nodes[static_cast<std::size_t>(node)];
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const int slot = WEXITSTATUS(status);
            // insert reports false when the slot is already in the set, which means that two nodes
            // were given the same one.
            EXPECT_TRUE(taken.insert(slot).second) << "slot " << slot << " given twice";
            slot_of_node[node] = slot;
        }
        EXPECT_EQ(taken, expected_slots);
        const std::string after_file = read_game_file();
        // Record 0 and slots 1 to 12, with no gap and nothing behind them.
        ASSERT_EQ(after_file.size(), 13 * kRecordSize);
        for (int node = 0; node < kNodes; ++node) {
            // A node that reported 255 has no slot in the file to compare; the set comparison
            // above has already failed for it.
            if (slot_of_node[node] > 12) continue;
            EXPECT_EQ(significant(slot_text(after_file, slot_of_node[node])), new_game_slot(node_name(node)))
                << node_name(node) << " in slot " << slot_of_node[node];
        }
        // Record 0 and the four games that were in use before must be unchanged: no node may write
        // outside the slot it claimed.
        for (const int n : {0, 1, 3, 4, 6}) EXPECT_EQ(slot_text(after_file, n), slot_text(initial, n)) << n;
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

}  // namespace
