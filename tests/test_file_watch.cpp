// Watching the game file: the kernel's notices for writes by other
// processes, and the size-and-time comparison used where notices miss them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/file_watch.h"
#include "platform/wait.h"
#include "tests/scenario.h"

namespace {

constexpr const char* kWatched = "GAMEINFO.QRV";

// Writes bytes at the start of an existing file through a file description
// of its own, as another node's in-place write of a slot does.
bool write_in_place(const char* name, const std::string& bytes) {
    const int fd = open(name, O_WRONLY);
    if (fd < 0) return false;
    const bool written = pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

bool replace_by_rename(const char* name, const std::string& bytes) {
    write_file("new.tmp", bytes);
    return rename("new.tmp", name) == 0;
}

// Runs the change in a child process, as another node would make it.
void in_other_process(const std::function<bool()>& change) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(change() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's change failed";
}

class FileWatchTest : public GameDirectory {
protected:
    void TearDown() override {
        file_watch_close(watch);
        GameDirectory::TearDown();
    }
    FileWatch watch;
};

struct NoticeCase {
    const char* what;
    std::function<bool()> change;
    bool seen;
};

TEST_F(FileWatchTest, NoticesSeeAnotherProcessChangeTheFileAndNothingElse) {
    const std::vector<NoticeCase> cases = {
        {"written in place", [] { return write_in_place(kWatched, "slot"); }, true},
        {"replaced by a rename", [] { return replace_by_rename(kWatched, "new file"); }, true},
        {"deleted", [] { return unlink(kWatched) == 0; }, true},
        {"the name in other letters", [] { return rename(kWatched, "gameinfo.qrv") == 0; }, true},
        {"the lock taken and let go",
         [] {
             write_file("LOCK.QRV", "");
             return unlink("LOCK.QRV") == 0;
         },
         false},
        {"another file written", [] { return replace_by_rename("SCOREDAT.QRV", "scores"); }, false},
        {"only read", [] { return read_back(kWatched).size() == 8; }, false},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kWatched, "original");
        ASSERT_TRUE(file_watch_open(watch, kWatched, WatchMethod::notices));
        EXPECT_FALSE(file_watch_changed(watch));
        in_other_process(c.change);
        EXPECT_EQ(file_watch_changed(watch), c.seen);
        EXPECT_EQ(file_watch_changed(watch), c.seen) << "a change stays noticed until it is taken";
        file_watch_take_changes(watch);
        EXPECT_FALSE(file_watch_changed(watch));
        unlink("gameinfo.qrv");
        unlink(kWatched);
    }
}

TEST_F(FileWatchTest, TakingChangesDropsTheNoticesOfWritesBeforeIt) {
    write_file(kWatched, "original");
    ASSERT_TRUE(file_watch_open(watch, kWatched));
    ASSERT_GE(file_watch_fd(watch), 0) << "a local directory uses notices";
    // This process's own writes, made before it draws what it read.
    ASSERT_TRUE(write_in_place(kWatched, "own 1"));
    ASSERT_TRUE(write_in_place(kWatched, "own 2"));
    file_watch_take_changes(watch);
    EXPECT_FALSE(file_watch_changed(watch));
    in_other_process([] { return write_in_place(kWatched, "other"); });
    EXPECT_TRUE(file_watch_changed(watch));
}

// The wait ends for the change while no key comes, on the notices'
// descriptor: the other process writes while the wait blocks.
TEST_F(FileWatchTest, TheWaitEndsWhenTheFileChanges) {
    reset_door_for_test(call, nullptr, false);
    write_file(kWatched, "original");
    ASSERT_TRUE(file_watch_open(watch, kWatched));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        usleep(100'000);
        _exit(write_in_place(kWatched, "other") ? 0 : 1);
    }
    // The clock's next second may come first; the change does within a few.
    Woken woken = Woken::activity;
    for (int waits = 0; waits < 5 && woken != Woken::watched_file; ++waits) woken = wait_for_activity(&watch);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(woken, Woken::watched_file);
    EXPECT_EQ(wait_for_activity(&watch), Woken::watched_file) << "until the change is taken";
}

// With a gap, changes that come sooner after the changes were last taken are
// held and reported together at its end: meanwhile the wait needs no notice
// and ends, on the test clock too, when the gap has passed.
TEST_F(FileWatchTest, ChangesWithinTheGapAreHeldToItsEndAndReportedOnce) {
    clock_use_test(kCallTime);
    reset_door_for_test(call, nullptr, false);
    write_file(kWatched, "original");
    ASSERT_TRUE(file_watch_open(watch, kWatched, WatchMethod::notices, 300));
    file_watch_take_changes(watch);
    const std::int64_t taken = clock_elapsed_ms();
    EXPECT_EQ(file_watch_ms_to_look(watch), -1) << "nothing held: the notices end the wait";
    clock_pause_ms(100);
    in_other_process([] { return write_in_place(kWatched, "first"); });
    EXPECT_FALSE(file_watch_changed(watch)) << "held within the gap";
    EXPECT_EQ(file_watch_fd(watch), -1) << "more notices would tell nothing new";
    EXPECT_EQ(file_watch_ms_to_look(watch), 200);
    in_other_process([] { return write_in_place(kWatched, "second"); });
    Woken woken = Woken::activity;
    for (int waits = 0; waits < 3 && woken != Woken::watched_file; ++waits) woken = wait_for_activity(&watch);
    EXPECT_EQ(woken, Woken::watched_file);
    EXPECT_EQ(clock_elapsed_ms() - taken, 300) << "the wait ends at the gap's end, not at the next second";
    EXPECT_GE(file_watch_fd(watch), 0);
    file_watch_take_changes(watch);
    EXPECT_FALSE(file_watch_changed(watch)) << "both writes taken as one";
    clock_pause_ms(300);
    in_other_process([] { return write_in_place(kWatched, "third"); });
    EXPECT_TRUE(file_watch_changed(watch)) << "a change after the gap is reported at once";
}

void set_mtime(const char* name, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW), 0);
}

constexpr std::int64_t kMtime = 760'000'000;

struct CompareCase {
    const char* what;
    std::function<void()> change;
    bool seen;
};

// Where notices miss other machines' writes, the size, the time to the
// nanosecond and the inode tell a change, looked at every few seconds.
TEST_F(FileWatchTest, ComparisonTellsAChangeBySizeTimeOrInode) {
    clock_use_test(kCallTime);
    const std::vector<CompareCase> cases = {
        {"nothing done", [] {}, false},
        {"the same time set again", [] { set_mtime(kWatched, kMtime, 500); }, false},
        {"one nanosecond later, same size", [] { set_mtime(kWatched, kMtime, 501); }, true},
        {"longer, the time put back",
         [] {
             write_file(kWatched, "original and more");
             set_mtime(kWatched, kMtime, 500);
         },
         true},
        {"replaced by a file of the same size and time",
         [] {
             write_file("new.tmp", "original");
             set_mtime("new.tmp", kMtime, 500);
             ASSERT_EQ(rename("new.tmp", kWatched), 0);
         },
         true},
        {"deleted", [] { unlink(kWatched); }, true},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kWatched, "original");
        set_mtime(kWatched, kMtime, 500);
        ASSERT_TRUE(file_watch_open(watch, kWatched, WatchMethod::compare));
        EXPECT_EQ(file_watch_fd(watch), -1);
        c.change();
        EXPECT_FALSE(file_watch_changed(watch)) << "not looked at before its time";
        EXPECT_EQ(file_watch_ms_to_look(watch), kCompareIntervalMs);
        clock_advance(kCompareIntervalMs / 1000);
        EXPECT_EQ(file_watch_ms_to_look(watch), 0);
        EXPECT_EQ(file_watch_changed(watch), c.seen);
        file_watch_take_changes(watch);
        EXPECT_FALSE(file_watch_changed(watch));
        unlink(kWatched);
    }
}

TEST_F(FileWatchTest, ComparisonSeesAFileThatWasMissingAppear) {
    clock_use_test(kCallTime);
    ASSERT_TRUE(file_watch_open(watch, kWatched, WatchMethod::compare));
    clock_advance(kCompareIntervalMs / 1000);
    EXPECT_FALSE(file_watch_changed(watch));
    write_file("gameinfo.qrv", "created");
    clock_advance(kCompareIntervalMs / 1000);
    EXPECT_TRUE(file_watch_changed(watch)) << "found in another letter case, as the game file is";
}

// With the test clock the wait moves the clock on a second at a time, and
// a comparison that finds the change ends it.
TEST_F(FileWatchTest, TheComparingWaitEndsWithinTheInterval) {
    clock_use_test(kCallTime);
    reset_door_for_test(call, nullptr, false);
    write_file(kWatched, "original");
    set_mtime(kWatched, kMtime, 0);
    ASSERT_TRUE(file_watch_open(watch, kWatched, WatchMethod::compare));
    set_mtime(kWatched, kMtime, 1);
    const std::int64_t start = clock_elapsed_ms();
    int waits = 0;
    while (wait_for_activity(&watch) != Woken::watched_file && waits < 10) ++waits;
    EXPECT_LE(clock_elapsed_ms() - start, kCompareIntervalMs);
    EXPECT_GE(clock_elapsed_ms() - start, kCompareIntervalMs - 1000);
}

}  // namespace
