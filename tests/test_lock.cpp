// The lock file between nodes: exclusion under contention and through
// takeovers, a lock left by a dead holder, a live holder, and files that are
// no lock file in its place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

#include "door/lock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_lock.h"
#include "tests/file_opens.h"
#include "tests/outsider.h"
#include "tests/scenario.h"

namespace {

class Lock : public GameDirectory {};
class RemoteCallLock : public RemoteCall {};

std::string this_host() {
    std::array<char, 256> name{};
    return gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "";
}

std::int64_t seconds_since_start() { return clock_seconds(clock_read()) - clock_seconds(kCallTime); }

constexpr const char* kTitleLine = "Orvane Software Door Lock File\r\n";
constexpr const char* kStaleMessage =
    "Lock file has been found and was not deleted by another node\n"
    "   in a sufficient amount of time.  Assuming the other node has crashed\n"
    "   and deleting the lock file\n";

int read_counter() {
    std::ifstream in("COUNTER");
    int value = 0;
    in >> value;
    return value;
}

void write_counter(int value) {
    std::ofstream out("COUNTER", std::ios::trunc);
    out << value;
}

// Files a lock left beside itself ("<name>.<host>.<pid>.new").
int drafts_left() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().filename().string().ends_with(".new")) ++count;
    }
    return count;
}

// Another node: a child process whose console (standard error) is kept.
struct Node {
    pid_t pid = -1;
    int said = -1;  // read end of its standard error
};

struct NodeEnd {
    bool ok = false;  // exited with 0
    std::string said;
};

Node start_node(const std::function<int()>& body) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return Node{};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDERR_FILENO);
        _exit(body());
    }
    close(pipe_ends[1]);
    return Node{pid, pipe_ends[0]};
}

NodeEnd finish_node(Node node) {
    NodeEnd end;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = read(node.said, buffer.data(), buffer.size())) > 0;) {
        end.said.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(node.said);
    int status = 0;
    end.ok = node.pid > 0 && waitpid(node.pid, &status, 0) == node.pid && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
    return end;
}

// Nodes that each add 1 to the counter file under the lock, rounds times,
// checking while inside that the lock file is there with its title line.
// Returns what each node said on its console.
std::vector<std::string> run_counting_nodes(int nodes, int rounds) {
    std::vector<Node> started;
    for (int n = 0; n < nodes; ++n) {
        started.push_back(start_node([rounds] {
            Call call;  // the node's own
            for (int i = 0; i < rounds; ++i) {
                if (!take_lock(call, "LOCK.QRV")) return 1;
                if (!read_back("LOCK.QRV").starts_with(kTitleLine)) return 2;
                write_counter(read_counter() + 1);
                release_lock(call, "LOCK.QRV");
            }
            return 0;
        }));
    }
    std::vector<std::string> said;
    for (const Node& node : started) {
        const NodeEnd end = finish_node(node);
        EXPECT_TRUE(end.ok) << end.said;
        said.push_back(end.said);
    }
    return said;
}

int count_stale_messages(const std::vector<std::string>& said) {
    int count = 0;
    for (const std::string& text : said) {
        if (text.find(kStaleMessage) != std::string::npos) ++count;
    }
    return count;
}

TEST_F(Lock, EightNodesIncrementingUnderTheLockLoseNothing) {
    console_init();
    write_counter(0);
    const auto said = run_counting_nodes(8, 200);
    EXPECT_EQ(read_counter(), 8 * 200);
    EXPECT_EQ(count_stale_messages(said), 0);
    EXPECT_FALSE(file_present("LOCK.QRV"));
    EXPECT_EQ(drafts_left(), 0);
}

TEST_F(Lock, FreeLockIsTakenAtOnceAndHoldsItsLine) {
    console_init();
    clock_use_test(kCallTime);
    EXPECT_TRUE(take_lock(call, "LOCK.QRV"));
    EXPECT_EQ(seconds_since_start(), 0) << "nothing was waited out";
    const std::string contents = read_back("LOCK.QRV");
    EXPECT_TRUE(contents.starts_with(kTitleLine)) << contents;
    // The second line names the holder: this machine and this process.
    EXPECT_TRUE(contents.ends_with(" " + std::to_string(getpid()) + "\r\n")) << contents;
    release_lock(call, "LOCK.QRV");
    EXPECT_FALSE(file_present("LOCK.QRV"));
    release_lock(call, "LOCK.QRV");  // a missing lock is no error
    EXPECT_EQ(drafts_left(), 0);
}

// A node killed while it held the lock: its kernel lock went with it, so the
// twelve nodes waiting find that out at once, and only one of them takes it.
TEST_F(Lock, TwelveNodesTakeTheLockOfADeadHolderAtOnceOneAtATime) {
    console_init();
    write_counter(0);
    const NodeEnd crashed = finish_node(start_node([] {
        Call node_call;
        return take_lock(node_call, "LOCK.QRV") ? 0 : 1;
    }));
    ASSERT_TRUE(crashed.ok) << crashed.said;
    ASSERT_TRUE(file_present("LOCK.QRV"));

    const auto said = run_counting_nodes(12, 100);
    EXPECT_EQ(read_counter(), 12 * 100);
    for (const std::string& text : said) EXPECT_EQ(text, "") << "no timed takeover was needed";
    EXPECT_FALSE(file_present("LOCK.QRV"));
    EXPECT_EQ(drafts_left(), 0);
}

// A lock file whose holder cannot be asked (the old one-line form, written
// by a program that keeps no kernel lock) is taken over after 1,000
// attempts 10 ms apart: ten seconds on the clock, with the console told why.
TEST_F(Lock, UncheckableLockIsTakenOverAfterAThousandAttempts) {
    console_init();
    clock_use_test(kCallTime);
    write_file("LOCK.QRV", kTitleLine);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(take_lock(call, "LOCK.QRV"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(seconds_since_start(), 10);
    EXPECT_NE(said.find(kStaleMessage), std::string::npos) << said;
    EXPECT_TRUE(read_back("LOCK.QRV").starts_with(kTitleLine));
    EXPECT_TRUE(read_back("LOCK.QRV").ends_with(" " + std::to_string(getpid()) + "\r\n")) << "ours now";
    release_lock(call, "LOCK.QRV");
    EXPECT_FALSE(file_present("LOCK.QRV"));
    EXPECT_EQ(drafts_left(), 0);
}

// One node waits an uncheckable lock out and takes it over, the other
// eleven wait on that node, and none gets in beside it. The nodes count on
// the test clock (the kernel lock, not the time, keeps them apart).
TEST_F(Lock, TwelveNodesWaitOutAnUncheckableLockOnceOneAtATime) {
    console_init();
    clock_use_test(kCallTime);
    write_counter(0);
    write_file("LOCK.QRV", kTitleLine);

    const auto said = run_counting_nodes(12, 20);
    EXPECT_EQ(read_counter(), 12 * 20);
    EXPECT_EQ(count_stale_messages(said), 1);
    EXPECT_FALSE(file_present("LOCK.QRV"));
    EXPECT_EQ(drafts_left(), 0);
}

// The holder is alive: its lock file names it, and it keeps its kernel lock.
// The waiter never takes it, however long, and says once who holds it. It
// counts on the test clock, so the bound passes at once.
TEST_F(Lock, LiveHolderIsNeverTakenOverEvenAfterTheBound) {
    console_init();
    clock_use_test(kCallTime);
    write_file("LOCK.QRV", std::string(kTitleLine) + this_host() + " " + std::to_string(getpid()) + "\r\n");
    const int holder = open("LOCK.QRV", O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const int watch = watch_opens();
    ASSERT_GE(watch, 0);

    const Node waiter = start_node([] {
        Call node_call;
        return take_lock(node_call, "LOCK.QRV") && file_present("HOLDER.DONE") ? 0 : 1;
    });
    // Each attempt opens the lock file once; the bound is 1,001 attempts. The
    // count stops early if the waiter stops opening it.
    EXPECT_GE(count_opens(watch, "LOCK.QRV", 1100, -1, 5000), 1100) << "the waiter stopped waiting";
    write_file("HOLDER.DONE", "");
    EXPECT_EQ(unlink("LOCK.QRV"), 0);
    close(holder);
    close(watch);

    const NodeEnd end = finish_node(waiter);
    EXPECT_TRUE(end.ok) << "the waiter got in before the holder let go";
    EXPECT_EQ(end.said, " \xe2\x96\xac Waiting for lock file LOCK.QRV, held for 2 seconds by node process " +
                            std::to_string(getpid()) + " on " + this_host() + ".\n");
}

TEST_F(Lock, TakingAHeldLockAgainNests) {
    console_init();
    ASSERT_TRUE(take_lock(call, "LOCK.QRV"));
    ASSERT_TRUE(take_lock(call, "LOCK.QRV"));
    release_lock(call, "LOCK.QRV");
    EXPECT_TRUE(file_present("LOCK.QRV"));
    release_lock(call, "LOCK.QRV");
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

TEST_F(Lock, ReleaseDeletesOnlyTheLockFileItMade) {
    console_init();
    ASSERT_TRUE(take_lock(call, "LOCK.QRV"));
    ASSERT_EQ(unlink("LOCK.QRV"), 0);  // a sysop's tidy-up, then another node's lock
    write_file("LOCK.QRV", "another node's\r\n");
    release_lock(call, "LOCK.QRV");
    EXPECT_EQ(read_back("LOCK.QRV"), "another node's\r\n");
}

// Something that is no lock file stands in its place: the lock is refused
// with one line on the console, at once, and that thing is left as it was.
TEST_F(Lock, WhatIsNoRegularFileIsRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"symbolic link to a file", [] { ASSERT_EQ(symlink("TARGET.TXT", "LOCK.QRV"), 0); }},
        {"symbolic link to nothing", [] { ASSERT_EQ(symlink("NOWHERE.TXT", "LOCK.QRV"), 0); }},
        {"named pipe", [] { ASSERT_EQ(mkfifo("LOCK.QRV", 0644), 0); }},
        {"directory", [] { ASSERT_EQ(mkdir("LOCK.QRV", 0755), 0); }},
    };
    console_init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("TARGET.TXT", "precious\r\n");
        c.make();
        struct stat before {};
        ASSERT_EQ(lstat("LOCK.QRV", &before), 0);

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(take_lock(call, "LOCK.QRV"));
        release_lock(call, "LOCK.QRV");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("Lock file LOCK.QRV is not a regular file."), std::string::npos) << said;

        struct stat after {};
        ASSERT_EQ(lstat("LOCK.QRV", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(read_back("TARGET.TXT"), "precious\r\n");
        EXPECT_FALSE(file_present("NOWHERE.TXT"));
        EXPECT_EQ(drafts_left(), 0);
        std::filesystem::remove("LOCK.QRV");
    }
}

TEST_F(Lock, ReadOnlyDirectoryRefusesTheLockWithOneLine) {
    console_init();
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("READONLY", 0555), 0);
    const NodeEnd end = finish_node(start_node([] {
        if (!become_ordinary_user() || chdir("READONLY") != 0) return 3;
        Call node_call;
        const bool taken = take_lock(node_call, "LOCK.QRV");
        release_lock(node_call, "LOCK.QRV");
        return taken ? 1 : 0;
    }));
    EXPECT_TRUE(end.ok) << end.said;
    EXPECT_EQ(std::count(end.said.begin(), end.said.end(), '\n'), 1) << end.said;
    EXPECT_NE(end.said.find("Unable to use lock file LOCK.QRV (error #13)."), std::string::npos) << end.said;
    EXPECT_TRUE(std::filesystem::is_empty("READONLY"));
}

// --- Locks held by what is not a node -----------------------------------

bool flock_for_good(const char* name, int flags) {
    const int fd = open(name, flags);  // left open: the lock lasts as long as the process
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Another user's program holds the kernel lock of a lock file that no live
// node vouches for: a crashed node's leftover it may only read, or a lock
// file it wrote itself naming another machine. The waiter says once who
// holds it, and takes it over after the bound (ten seconds on the test
// clock) with the three lines of a timed takeover.
TEST_F(Lock, KernelLockOfAnOutsiderIsTakenOverAfterTheBound) {
    struct Case {
        const char* what;
        bool leftover;  // a crashed node's lock file is there first
        std::function<bool()> outsider;
        const char* holder;
    };
    const std::vector<Case> cases = {
        {"a crashed node's leftover, read-only to the outsider", true,
         [] { return flock_for_good("LOCK.QRV", O_RDONLY); }, "no live node (process 99999999 on "},
        {"the outsider's own file, naming another machine", false,
         [] {
             const int fd = open("LOCK.QRV", O_RDWR | O_CREAT | O_EXCL, 0644);
             const std::string text = std::string(kTitleLine) + "faraway 4242\r\n";
             return fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    flock(fd, LOCK_EX | LOCK_NB) == 0;
         },
         "no live node (process 4242 on faraway)"},
    };
    console_init();
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.leftover) {
            write_file("LOCK.QRV", std::string(kTitleLine) + this_host() + " 99999999\r\n");
            ASSERT_EQ(chmod("LOCK.QRV", 0644), 0);
        }
        Outsider outsider = start_outsider(c.outsider);
        clock_use_test(kCallTime);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(take_lock(call, "LOCK.QRV"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(seconds_since_start(), 10);
        EXPECT_NE(said.find(kStaleMessage), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("Waiting for lock file LOCK.QRV, held for ")), std::string::npos) << said;
        EXPECT_NE(said.find(c.holder), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << "the wait is told once: " << said;
        EXPECT_TRUE(read_back("LOCK.QRV").ends_with(" " + std::to_string(getpid()) + "\r\n")) << "ours now";
        release_lock(call, "LOCK.QRV");
        stop_outsider(outsider);
        EXPECT_FALSE(file_present("LOCK.QRV"));
        EXPECT_EQ(drafts_left(), 0);
    }
}

// Another user renames a fresh lock file naming another machine over the
// lock again and again: the count of the bound goes on across the files, and
// the waiter gets in after ten seconds on its clock.
TEST_F(Lock, LockFilesRenamedInOneAfterAnotherAreTakenOverAfterTheBound) {
    console_init();
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    write_file("LOCK.QRV", std::string(kTitleLine) + "faraway 4242\r\n");
    Outsider renamer = start_outsider([] {
        if (fork() != 0) return true;  // the renaming goes on in a child; the parent waits to be let go
        const std::string text = std::string(kTitleLine) + "faraway 4242\r\n";
        for (int i = 0; i < 200000 && !file_present("WAITER.DONE"); ++i) {
            write_file("FRESH.TMP", text);
            if (rename("FRESH.TMP", "LOCK.QRV") != 0) _exit(1);
        }
        _exit(0);
    });
    clock_use_test(kCallTime);
    ::testing::internal::CaptureStderr();
    const bool taken = take_lock(call, "LOCK.QRV");
    const std::string said = ::testing::internal::GetCapturedStderr();
    write_file("WAITER.DONE", "");
    EXPECT_TRUE(taken);
    EXPECT_LE(seconds_since_start(), 11);
    EXPECT_NE(said.find(kStaleMessage), std::string::npos) << said;
    release_lock(call, "LOCK.QRV");
    stop_outsider(renamer);
}

// A caller who hangs up while the node waits for a live node's lock ends the
// call: the wait gives up within a few seconds and nothing is taken.
TEST_F(RemoteCallLock, HangUpWhileWaitingForTheLockEndsTheWait) {
    start_call(true);
    link.open = true;
    clock_use_test(kCallTime);
    console_init();
    const Node holder = start_node([] {
        Call node_call;  // the other node's
        if (!take_lock(node_call, "LOCK.QRV")) return 1;
        while (!file_present("CALLER.GONE")) usleep(1000);
        release_lock(node_call, "LOCK.QRV");
        return 0;
    });
    while (lock_file_probe("LOCK.QRV").state != LockFileState::held) usleep(1000);
    link.carrier = false;
    EXPECT_FALSE(take_lock(call, "LOCK.QRV"));
    EXPECT_TRUE(call.session.exit_requested);
    EXPECT_LE(seconds_since_start(), 2);
    write_file("CALLER.GONE", "");
    EXPECT_TRUE(finish_node(holder).ok);
}

// --- What one look at a lock file tells ---------------------------------

class LockFile : public GameDirectory {};

// Another node's kernel lock on the file, through a second opening.
struct OtherHolder {
    int fd = -1;
    explicit OtherHolder(bool hold) {
        if (!hold) return;
        fd = open("LOCK.QRV", O_RDWR | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock";
    }
    ~OtherHolder() {
        if (fd >= 0) close(fd);
    }
};

TEST_F(LockFile, ProbeTellsLiveDeadAndUncheckableHolders) {
    struct Case {
        const char* what;
        const char* text;  // nullptr: made by this process, which keeps it or lets go
        bool holder_alive;
        LockFileState expected;
    };
    const std::vector<Case> cases = {
        {"ours, holder alive", nullptr, true, LockFileState::held},
        {"ours, holder gone", nullptr, false, LockFileState::orphaned},
        // A kernel lock vouches only for the live process of this machine that the file names.
        {"old one-line form, kernel lock held", kTitleLine, true, LockFileState::uncheckable},
        {"another machine's, kernel lock held", "Orvane Software Door Lock File\r\nfaraway 4242\r\n", true,
         LockFileState::uncheckable},
        {"old one-line form, no kernel lock", kTitleLine, false, LockFileState::uncheckable},
        {"another machine's, no kernel lock", "Orvane Software Door Lock File\r\nfaraway 4242\r\n", false,
         LockFileState::uncheckable},
        {"empty, no kernel lock", "", false, LockFileState::uncheckable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockFileHandle ours;
        if (c.text == nullptr) {
            int error_code = 0;
            ASSERT_EQ(lock_file_create("LOCK.QRV", "Orvane Software Door Lock File", ours, error_code),
                      LockFileCreate::created);
            if (!c.holder_alive) lock_file_close(ours);
        } else {
            write_file("LOCK.QRV", c.text);
        }
        const OtherHolder other(c.text != nullptr && c.holder_alive);

        LockFileProbe probe = lock_file_probe("LOCK.QRV");
        EXPECT_EQ(probe.state, c.expected);
        lock_file_close(probe.handle);
        lock_file_close(ours);
        ASSERT_EQ(unlink("LOCK.QRV"), 0);
    }
    EXPECT_EQ(lock_file_probe("LOCK.QRV").state, LockFileState::absent);
}

// A stale lock file is replaced only while it is the very file judged stale.
TEST_F(LockFile, ReplaceNeverTouchesALockMadeSinceTheLook) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        LockFileReplace expected;
        std::string left;  // the lock file's text afterwards ("": ours)
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}, LockFileReplace::replaced, ""},
        {"deleted", [] { ASSERT_EQ(unlink("LOCK.QRV"), 0); }, LockFileReplace::changed, "-"},
        {"replaced by another node's",
         [] {
             ASSERT_EQ(unlink("LOCK.QRV"), 0);
             write_file("LOCK.QRV", "newer\r\n");
         },
         LockFileReplace::changed, "newer\r\n"},
        {"rewritten in place", [] { write_file("LOCK.QRV", "newer\r\n"); }, LockFileReplace::changed, "newer\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("LOCK.QRV", kTitleLine);
        LockFileProbe stale = lock_file_probe("LOCK.QRV");
        ASSERT_EQ(stale.state, LockFileState::uncheckable);
        c.meanwhile();
        LockFileHandle ours;
        int error_code = 0;
        EXPECT_EQ(lock_file_replace(stale, "LOCK.QRV", "Orvane Software Door Lock File", ours, error_code),
                  c.expected);
        EXPECT_EQ(stale.handle.fd, -1) << "the stale file is let go";
        if (c.left.empty()) {
            EXPECT_TRUE(read_back("LOCK.QRV").starts_with(kTitleLine));
            EXPECT_EQ(lock_file_probe("LOCK.QRV").state, LockFileState::held);
            EXPECT_TRUE(lock_file_release(ours, "LOCK.QRV"));
        } else if (c.left == "-") {
            EXPECT_FALSE(file_present("LOCK.QRV"));
        } else {
            EXPECT_EQ(read_back("LOCK.QRV"), c.left);
        }
        std::filesystem::remove("LOCK.QRV");
        EXPECT_EQ(drafts_left(), 0);
    }
}

}  // namespace
