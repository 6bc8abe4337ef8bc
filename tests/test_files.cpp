// The files the nodes share, against what a local user may put in their
// place: links to private files, FIFOs, directories, links at temporary
// names; and writes that a full or read-only disk stops part-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/scenario.h"
#include "tests/scratch_disk.h"

namespace {

// Offsets below are multiples of this size: slot 3 starts at byte 528, which is also the size of a
// file of three records.
constexpr std::size_t kRecord = 176;
const char* const kPrivate = "private.txt";
const std::string kSecret = "the first line of a private file\r\n";

// Records each of one repeated letter, a different one per record.
std::string records(std::size_t count, char first = 'A') {
    // The count wraps after 26 records, not the letter: records(2, 'Z') is a record of 'Z'
    // followed by one of '[', the next character code.
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += std::string(kRecord, static_cast<char>(first + k % 26));
    return text;
}

// lstat describes a link itself and not its target, which the tests need to tell that a link is
// still there. If the name is missing the test fails but goes on with a zeroed struct.
struct stat look_at(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(lstat(name.c_str(), &info), 0) << name;
    return info;
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
mode_t permissions(const std::string& name) { return look_at(name).st_mode & 07777; }

// Bare names without the directory, in a set, so comparisons don't depend on the order the
// directory is read in. The iterator leaves out "." and "..".
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir)) names.insert(item.path().filename());
    return names;
}

// A FIFO opened the blocking way would stop the test program for good; this
// ends it instead, so that such a fault shows as a failed run.
struct HangGuard {
    // SIGALRM is not handled here, so its default action ends the process after 30 seconds.
    HangGuard() { alarm(30); }
    // Cancels the alarm, so that it can't end a later test in the same process.
    ~HangGuard() { alarm(0); }
};

class SharedFiles : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file(kPrivate, kSecret);
        // Set explicitly because the mode a new file gets depends on the umask, and the check
        // below expects exactly 0600.
        ASSERT_EQ(chmod(kPrivate, 0600), 0);
    }

    // A write through a link would show in the contents, and a chmod through one in the mode, so
    // both are compared.
    static void expect_private_untouched() {
        EXPECT_EQ(read_back(kPrivate), kSecret);
        EXPECT_EQ(permissions(kPrivate), 0600u);
    }
};

// What may stand at a shared file's name, and the error every use of it gives.
struct Hostile {
    const char* what;
    // Makes the object at the given name. An ASSERT inside it returns from this function only, not
    // from the test that called it.
    std::function<void(const std::string&)> make;
    int error;
};

// Both links give ELOOP, the error of an open that refuses to follow a link. So a link to nowhere
// is not taken for a missing file, which would give ENOENT and might let a write create the
// target.
const std::vector<Hostile> kHostile = {
    {"a link to a private file", [](const std::string& name) { ASSERT_EQ(symlink(kPrivate, name.c_str()), 0); },
     ELOOP},
    {"a link to nowhere", [](const std::string& name) { ASSERT_EQ(symlink("gone", name.c_str()), 0); }, ELOOP},
    {"a FIFO", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); }, EINVAL},
    {"a directory", [](const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0755), 0); }, EISDIR},
};

TEST_F(SharedFiles, AnythingButARegularFileIsRefusedAtOnceAndLeftAsItIs) {
    const HangGuard guard;
    for (const Hostile& h : kHostile) {
        // The calls below use the upper-case name in both rounds, so the lower-case round shows
        // that a refused object is also found under another spelling.
        for (const char* const on_disk : {"GAMEINFO.QRV", "gameinfo.qrv"}) {
            SCOPED_TRACE(std::string(h.what) + " named " + on_disk);
            const std::string game = on_disk;
            const std::string score = game == "GAMEINFO.QRV" ? "SCOREDAT.QRV" : "scoredat.qrv";
            h.make(game);
            h.make(score);
            // Taken before the calls, so that the inode and mode can show afterwards that the
            // object was neither replaced nor changed.
            const struct stat game_before = look_at(game);
            const std::string record = records(1, 'Z');
            char buffer[kRecord] = {};

            EXPECT_EQ(file_kind("GAMEINFO.QRV"), FileKind::other);
            // Cleared before each call so that an error left by the one before can't pass for this
            // one's.
            errno = 0;
            EXPECT_EQ(file_size("GAMEINFO.QRV"), -1);
            EXPECT_EQ(errno, h.error);
            errno = 0;
            EXPECT_FALSE(file_read_at("GAMEINFO.QRV", 0, buffer, kRecord));
            EXPECT_EQ(errno, h.error);
            // Tries the first slot and byte 880, well past it: a write must be refused wherever it
            // would land.
            for (const long long offset : {0LL, static_cast<long long>(5 * kRecord)}) {
                errno = 0;
                EXPECT_FALSE(file_write_at("GAMEINFO.QRV", offset, record.data(), record.size()));
                EXPECT_EQ(errno, h.error);
            }
            // Filled beforehand to show that a failed read empties the string and doesn't leave
            // old text for the caller to use.
            std::string contents = "left over";
            errno = 0;
            EXPECT_FALSE(file_read_all("SCOREDAT.QRV", contents, FileRole::shared));
            EXPECT_EQ(errno, h.error);
            EXPECT_EQ(contents, "");
            contents = "left over";
            errno = 0;
            EXPECT_FALSE(file_read_shared("GAMEINFO.QRV", contents));
            EXPECT_EQ(errno, h.error);
            EXPECT_EQ(contents, "");
            // file_replace hands its error back through this argument, so errno is not looked at
            // here.
            int error_code = 0;
            EXPECT_FALSE(file_replace("SCOREDAT.QRV", "Mallory\r\n99\r\n01/01/1994\r\n---\r\n", error_code,
                                      FileRole::shared));
            EXPECT_EQ(error_code, h.error);

            expect_private_untouched();
            const struct stat game_after = look_at(game);
            EXPECT_EQ(game_after.st_ino, game_before.st_ino);
            EXPECT_EQ(game_after.st_mode, game_before.st_mode);
            EXPECT_EQ(look_at(score).st_mode & S_IFMT, game_before.st_mode & S_IFMT);
            EXPECT_EQ(names_in("."), std::set<std::string>({kPrivate, game, score})) << "nothing made beside them";

            // Removes a link and not its target, and an empty directory as well, so the next round
            // can make its own objects at the same names. The error_code form doesn't throw.
            std::error_code ignored;
            std::filesystem::remove(game, ignored);
            std::filesystem::remove(score, ignored);
        }
    }
}

TEST_F(SharedFiles, LinksAtTemporaryNamesAreNeverWrittenThrough) {
    write_file("SCOREDAT.QRV", "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    // Names a replacement might use for its temporary file if it picked them without chance,
    // including the unfilled mkstemp pattern. Each becomes a link to the private file, so opening
    // one for writing in the ordinary way would overwrite that file.
    const std::vector<std::string> leftovers = {"SCOREDAT.QRV.new", "SCOREDAT.QRV.tmp", "SCOREDAT.QRV.XXXXXX.new",
                                                "QRVLTOP.TXT.new"};
    for (const std::string& name : leftovers) ASSERT_EQ(symlink(kPrivate, name.c_str()), 0);

    int error_code = 0;
    ASSERT_TRUE(file_replace("SCOREDAT.QRV", "Ann Lee\r\n5\r\n01/02/1994\r\n---\r\n", error_code, FileRole::shared))
        << error_code;
    // Without a role given, and with no QRVLTOP.TXT there yet, this covers the creation of a new
    // file beside a planted link.
    ASSERT_TRUE(file_replace("QRVLTOP.TXT", "top ten\r\n", error_code)) << error_code;

    EXPECT_EQ(read_back("SCOREDAT.QRV"), "Ann Lee\r\n5\r\n01/02/1994\r\n---\r\n");
    EXPECT_EQ(read_back("QRVLTOP.TXT"), "top ten\r\n");
    expect_private_untouched();
    // The links must survive too: a replacement may neither write through them nor remove or
    // rename them.
    for (const std::string& name : leftovers) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(S_ISLNK(look_at(name).st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(name), kPrivate);
    }
    std::set<std::string> expected(leftovers.begin(), leftovers.end());
    expected.insert({kPrivate, "SCOREDAT.QRV", "QRVLTOP.TXT"});
    EXPECT_EQ(names_in("."), expected) << "no temporary file is left";
}

TEST_F(SharedFiles, RegularFilesWorkUnderAnyLetterCase) {
    // On disk the name is in lower case while every call asks for upper case, so each call has to
    // find the file by its other spelling.
    write_file("gameinfo.qrv", records(3));
    EXPECT_EQ(file_find("GAMEINFO.QRV"), "gameinfo.qrv");
    EXPECT_EQ(file_kind("GAMEINFO.QRV"), FileKind::regular);
    EXPECT_EQ(file_kind("NOTHERE.QRV"), FileKind::missing);
    EXPECT_EQ(file_size("GAMEINFO.QRV"), static_cast<long long>(3 * kRecord));
    char buffer[kRecord] = {};
    // The third record starts at byte 352 and holds 'C', the third letter.
    ASSERT_TRUE(file_read_at("GAMEINFO.QRV", 2 * kRecord, buffer, kRecord));
    EXPECT_EQ(std::string(buffer, kRecord), records(1, 'C'));
    // Byte 528 is the file's end, so no byte of a record is left to read.
    EXPECT_FALSE(file_read_at("GAMEINFO.QRV", 3 * kRecord, buffer, kRecord)) << "past the end";
    std::string whole;
    ASSERT_TRUE(file_read_shared("GAMEINFO.QRV", whole));
    EXPECT_EQ(whole, records(3));
    // The last argument limits the bytes read: 353 is two records and the first byte of the third.
    ASSERT_TRUE(file_read_shared("GAMEINFO.QRV", whole, 2 * kRecord + 1));
    EXPECT_EQ(whole, records(2) + "C") << "no more than asked for";
    errno = 0;
    EXPECT_FALSE(file_read_shared("NOTHERE.QRV", whole));
    EXPECT_EQ(errno, ENOENT);

    const std::string z = records(1, 'Z');
    // The first write replaces the second record in place. The next starts exactly at the file's
    // end, byte 528, and so adds a fourth record.
    ASSERT_TRUE(file_write_at("GAMEINFO.QRV", kRecord, z.data(), z.size()));
    ASSERT_TRUE(file_write_at("GAMEINFO.QRV", 3 * kRecord, z.data(), z.size()));
    EXPECT_EQ(read_back("gameinfo.qrv"), records(1, 'A') + z + records(1, 'C') + z);

    write_file("scoredat.qrv", "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    // A mode other than the 0644 a new file gets, so that the check after the replacement can tell
    // a kept mode from a fresh one.
    ASSERT_EQ(chmod("scoredat.qrv", 0640), 0);
    std::string contents;
    ASSERT_TRUE(file_read_all("SCOREDAT.QRV", contents, FileRole::shared));
    EXPECT_EQ(contents, "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    int error_code = 0;
    ASSERT_TRUE(file_replace("SCOREDAT.QRV", "---\r\n", error_code, FileRole::shared)) << error_code;
    EXPECT_EQ(read_back("scoredat.qrv"), "---\r\n");
    EXPECT_EQ(permissions("scoredat.qrv"), 0640u) << "the old file's permissions";

    // Under this mask a plain create with 0644 would give 0600. The old mask is put back before
    // the ASSERT, since a failure there leaves the test and would otherwise pass the strict mask
    // on to later ones.
    const mode_t old_mask = umask(077);
    const bool made = file_replace("NEW.TXT", "new\r\n", error_code);
    umask(old_mask);
    ASSERT_TRUE(made) << error_code;
    EXPECT_EQ(permissions("NEW.TXT"), 0644u) << "a new file is readable by the BBS whatever the mask";
    EXPECT_EQ(names_in("."), std::set<std::string>({kPrivate, "gameinfo.qrv", "scoredat.qrv", "NEW.TXT"}));
}

// The sysop's own files may be links the sysop made; still nothing but a
// regular file is ever read or waited on.
TEST_F(SharedFiles, SysopFilesFollowLinksButNeverReadOtherKinds) {
    const HangGuard guard;
    ASSERT_EQ(symlink(kPrivate, "SHOWN.TXT"), 0);
    std::string contents;
    // With no FileRole given the link is followed, where FileRole::shared refuses the same link
    // with ELOOP.
    ASSERT_TRUE(file_read_all("SHOWN.TXT", contents));
    EXPECT_EQ(contents, kSecret);

    ASSERT_EQ(mkfifo("FIFO.TXT", 0644), 0);
    ASSERT_EQ(mkdir("DIR.TXT", 0755), 0);
    // A FIFO without a writer would block an ordinary open for reading, which is what the guard
    // above is for.
    for (const auto& [name, error] : {std::pair{"FIFO.TXT", EINVAL}, std::pair{"DIR.TXT", EISDIR}}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_FALSE(file_read_all(name, contents));
        EXPECT_EQ(errno, error);
    }

    // A bulletin that is a link: the name becomes a regular file, the target stays.
    ASSERT_EQ(symlink(kPrivate, "TOP.TXT"), 0);
    int error_code = 0;
    ASSERT_TRUE(file_replace("TOP.TXT", "top ten\r\n", error_code)) << error_code;
    EXPECT_TRUE(S_ISREG(look_at("TOP.TXT").st_mode));
    EXPECT_EQ(permissions("TOP.TXT"), 0644u);
    EXPECT_EQ(read_back("TOP.TXT"), "top ten\r\n");
    expect_private_untouched();

    // A directory at the target is refused and stays, and the name check below also shows that no
    // temporary file is left beside it.
    EXPECT_FALSE(file_replace("DIR.TXT", "top ten\r\n", error_code));
    EXPECT_EQ(error_code, EISDIR);
    EXPECT_EQ(names_in("."), std::set<std::string>({kPrivate, "SHOWN.TXT", "FIFO.TXT", "DIR.TXT", "TOP.TXT"}));
}

// A bulletin the configuration puts in a directory of its own: its writer
// cleans up there, on the system clock.
TEST_F(SharedFiles, LeftoversBesideAFileElsewhereAreRemovedByItsNextWrite) {
    ASSERT_EQ(mkdir("bulletins", 0755), 0);
    // Both names have the form of a temporary file for TOP.TXT: the target's name, six characters
    // and ".new". Only their ages differ.
    const std::string old_leftover = "bulletins/TOP.TXT.k1LLed.new";
    const std::string new_leftover = "bulletins/TOP.TXT.w0rk1n.new";
    write_file(old_leftover, "half a bulletin");
    write_file(new_leftover, "half a bulletin");
    // Sets both the access and the modification time an hour back. The other leftover keeps the
    // time of its writing just now.
    const timespec hour_ago{time(nullptr) - 3600, 0};
    const timespec times[2] = {hour_ago, hour_ago};
    ASSERT_EQ(utimensat(AT_FDCWD, old_leftover.c_str(), times, 0), 0);

    int error_code = 0;
    ASSERT_TRUE(file_replace("bulletins/TOP.TXT", "top ten\r\n", error_code)) << error_code;
    EXPECT_EQ(read_back("bulletins/TOP.TXT"), "top ten\r\n");
    // The fresh leftover stays because it could belong to another process still writing its
    // bulletin; only the hour-old one is removed.
    EXPECT_EQ(names_in("bulletins"), std::set<std::string>({"TOP.TXT", "TOP.TXT.w0rk1n.new"}));
}

// A game file of 23 records ends 48 bytes short of a page: on a full disk an
// append gets those 48 bytes in and no more.
class SharedFilesOnASmallDisk : public GameDirectory {
protected:
    // 23 records of 176 bytes make 4048 of a page's 4096.
    static constexpr std::size_t kRecordsAtPageEnd = 23;
};

TEST_F(SharedFilesOnASmallDisk, WriteStoppedByAFullDiskLeavesTheFileAsItWas) {
    ScratchDisk disk(directory + "/disk", "64k");
    // Where the disk can't be mounted the test is skipped with the reason, not failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::string game = disk.path() + "/GAMEINFO.QRV";
    const std::string score = disk.path() + "/SCOREDAT.QRV";
    const std::string old_records = records(kRecordsAtPageEnd);
    const std::string old_scores = "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n";
    write_file(game, old_records);
    write_file(score, old_scores);
    // The files must be written before this, because afterwards there is no room for new blocks.
    // The FILLER in the last check comes from here.
    ASSERT_TRUE(disk.fill());

    struct Write {
        const char* what;
        std::size_t first_record;
        std::size_t record_count;
    };
    // The append starts at byte 4048 and needs 128 bytes more than the page has. The second write
    // starts at byte 3872, so it first covers the whole last record and then runs out of room:
    // there, cutting the file back to its old size is not enough, the old record must be there
    // again as well.
    for (const Write& w : {Write{"an append", kRecordsAtPageEnd, 1}, Write{"two records over the end", 22, 2}}) {
        SCOPED_TRACE(w.what);
        const std::string z = records(w.record_count, 'Z');
        errno = 0;
        EXPECT_FALSE(file_write_at(game, static_cast<long long>(w.first_record * kRecord), z.data(), z.size()));
        EXPECT_EQ(errno, ENOSPC);
        const std::string now = read_back(game);
        EXPECT_EQ(now.size() % kRecord, 0u) << now.size() << " bytes";
        EXPECT_EQ(now.size(), old_records.size());
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
        // strings of 4048 bytes.
        EXPECT_TRUE(now == old_records) << "the old bytes changed";
    }
    const std::string z = records(1, 'Z');
    // Bytes 880 to 1055 already have their block on the disk, so this write succeeds where the two
    // above failed.
    ASSERT_TRUE(file_write_at(game, 5 * kRecord, z.data(), z.size())) << "a slot in place needs no room";
    EXPECT_TRUE(read_back(game) == old_records.substr(0, 5 * kRecord) + z + old_records.substr(6 * kRecord));

    int error_code = 0;
    // The new text is as long as the old, yet it fails: a replacement is written as a separate
    // file first and needs room of its own. The old scores stay whole until that has worked.
    EXPECT_FALSE(file_replace(score, "Ann Lee\r\n5\r\n01/02/1994\r\n---\r\n", error_code, FileRole::shared));
    EXPECT_EQ(error_code, ENOSPC);
    EXPECT_EQ(read_back(score), old_scores);
    EXPECT_EQ(names_in(disk.path()), std::set<std::string>({"GAMEINFO.QRV", "SCOREDAT.QRV", "FILLER"}));
}

// Root ignores a directory's permission bits; a read-only mount it does not.
TEST_F(SharedFilesOnASmallDisk, ReadOnlyDiskRefusesWritesAndKeepsTheFiles) {
    ScratchDisk disk(directory + "/disk", "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::string game = disk.path() + "/GAMEINFO.QRV";
    const std::string score = disk.path() + "/SCOREDAT.QRV";
    write_file(game, records(3));
    write_file(score, "---\r\n");
    // Comes after both files are written, since nothing can be created once the mount is
    // read-only.
    if (!disk.make_read_only()) GTEST_SKIP() << disk.reason();

    const std::string z = records(1, 'Z');
    // Slot 1 lies inside the file and slot 3 at its end, so both an overwrite and an append are
    // refused.
    for (const std::size_t slot : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(slot);
        errno = 0;
        EXPECT_FALSE(file_write_at(game, static_cast<long long>(slot * kRecord), z.data(), z.size()));
        EXPECT_EQ(errno, EROFS);
    }
    EXPECT_EQ(read_back(game), records(3));
    char buffer[kRecord] = {};
    // Reading must go on working on a read-only disk, so file_read_at can't depend on opening the
    // file for writing.
    ASSERT_TRUE(file_read_at(game, kRecord, buffer, kRecord));
    EXPECT_EQ(std::string(buffer, kRecord), records(1, 'B'));

    int error_code = 0;
    EXPECT_FALSE(file_replace(score, "Ann Lee\r\n2\r\n01/02/1994\r\n---\r\n", error_code, FileRole::shared));
    EXPECT_EQ(error_code, EROFS);
    EXPECT_EQ(read_back(score), "---\r\n");
    // No temporary file could be made here, and both game files are still in place.
    EXPECT_EQ(names_in(disk.path()), std::set<std::string>({"GAMEINFO.QRV", "SCOREDAT.QRV"}));
}

}  // namespace
