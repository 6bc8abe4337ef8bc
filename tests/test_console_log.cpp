// Where the console's lines go while headless: standard error, unless that
// is the caller's own line on standard I/O, when they go to a log file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/scenario.h"

namespace {

// Puts descriptors in place of standard input, output and error for one
// check, and the test program's own back afterwards.
class StandardIo : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        // Duplicates keep the test program's own files reachable while 0, 1 and 2 point elsewhere.
        for (int fd = 0; fd < 3; ++fd) saved[static_cast<std::size_t>(fd)] = dup(fd);
    }

    void TearDown() override {
        // Must come before the closing below, as it copies from the saved descriptors. It may run
        // a second time after a test's own call, since they stay open until here.
        put_back();
        for (const int fd : saved) close(fd);
        for (const int fd : opened) close(fd);
        // Takes the console back to standard error, so it no longer writes to a log in the test's
        // directory when that is torn down.
        console_init();
        GameDirectory::TearDown();
    }

    void use(int in, int out, int err) {
        // Text still buffered belongs to the old descriptors; flushed after the switch, it would
        // land in the pipe or terminal under test.
        std::fflush(stdout);
        std::fflush(stderr);
        ASSERT_EQ(dup2(in, STDIN_FILENO), STDIN_FILENO);
        ASSERT_EQ(dup2(out, STDOUT_FILENO), STDOUT_FILENO);
        ASSERT_EQ(dup2(err, STDERR_FILENO), STDERR_FILENO);
    }

    // Tests call this before they check anything, so that failure messages reach the test
    // program's own output and not a pipe.
    void put_back() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 0; fd < 3; ++fd) dup2(saved[static_cast<std::size_t>(fd)], fd);
    }

    // Read end first, write end second. Both are listed in opened and closed by TearDown, so
    // callers may ignore the end they don't need.
    std::array<int, 2> pipe_ends() {
        std::array<int, 2> ends{-1, -1};
        EXPECT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
        opened.insert(opened.end(), ends.begin(), ends.end());
        return ends;
    }

    std::array<int, 2> socket_ends() {
        std::array<int, 2> ends{-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
        opened.insert(opened.end(), ends.begin(), ends.end());
        return ends;
    }

    // The terminal's side for a program; the same terminal opened again.
    int terminal(int* again = nullptr) {
        int master = -1;
        int slave = -1;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        opened.insert(opened.end(), {master, slave});
        // Opening by name gives a second, independent descriptor of the same terminal, not a
        // duplicate. O_NOCTTY keeps it from becoming the controlling terminal of the test program.
        if (again != nullptr) {
            *again = open(ttyname(slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
            EXPECT_GE(*again, 0);
            opened.push_back(*again);
        }
        return slave;
    }

    std::array<int, 3> saved{-1, -1, -1};
    std::vector<int> opened;
};

TEST_F(StandardIo, StandardErrorIsTheCallersLineWhenItIsTheSameFile) {
    struct Case {
        const char* what;
        std::function<std::array<int, 3>()> descriptors;  // standard input, output, error
        bool shared;
    };
    // The answer must depend on the file behind a descriptor, not its number: the reopened
    // terminal counts as shared, a second terminal does not. Sharing with the output alone is
    // enough, as the pipe case shows. Each lambda makes its descriptors only when its case runs.
    const Case cases[] = {
        {"one socket for all three",
         [this] {
             const int door = socket_ends()[0];
             return std::array<int, 3>{door, door, door};
         },
         true},
        {"error on the pipe of the output",
         [this] {
             const auto in = pipe_ends();
             const auto out = pipe_ends();
             return std::array<int, 3>{in[0], out[1], out[1]};
         },
         true},
        {"the caller's terminal opened again for errors",
         [this] {
             int again = -1;
             const int slave = terminal(&again);
             return std::array<int, 3>{slave, slave, again};
         },
         true},
        {"errors to a pipe of their own",
         [this] {
             const int door = socket_ends()[0];
             return std::array<int, 3>{door, door, pipe_ends()[1]};
         },
         false},
        {"errors on another terminal",
         [this] {
             const int caller = terminal();
             return std::array<int, 3>{caller, caller, terminal()};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<int, 3> fds = c.descriptors();
        use(fds[0], fds[1], fds[2]);
        // Asked while the descriptors are in place, but checked only after put_back.
        const bool shared = console_stderr_on_standard_io();
        put_back();
        EXPECT_EQ(shared, c.shared);
    }
}

TEST_F(StandardIo, LinesGoToTheEndOfTheLogFileAndNotToStandardError) {
    write_file("QRVLNODE3.LOG", "an earlier call\n");
    const auto err = pipe_ends();
    // With this, reading an empty pipe returns at once with an error instead of hanging the test.
    ASSERT_EQ(fcntl(err[0], F_SETFL, O_NONBLOCK), 0);
    use(saved[0], saved[1], err[1]);
    console_init();
    const bool opened_log = console_log_to_file("QRVLNODE3.LOG");
    // The byte 0x16 is a solid bar in the PC character set and must reach the log as the UTF-8
    // bytes e2 96 ac.
    console_line(" \x16 Operating as node #3.");
    console_text("Carrier ");
    console_line("Lost...");
    console_log_line("a report of the watch");
    // The bell must leave no trace: neither the log nor the pipe, both compared whole below, has a
    // byte for it.
    console_bell();
    console_init();  // standard error again
    console_line("after the call");
    put_back();

    EXPECT_TRUE(opened_log);
    std::ifstream log("QRVLNODE3.LOG", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    // The earlier line is still first, so the log was appended to. The text without a line end and
    // the line after it make one line.
    EXPECT_EQ(text,
              "an earlier call\n"
              " \xe2\x96\xac Operating as node #3.\n"
              "Carrier Lost...\n"
              "a report of the watch\n");
    std::array<char, 256> buffer{};
    const ssize_t got = read(err[0], buffer.data(), buffer.size());
    // Only the line written after the second console_init may be in the pipe; anything more would
    // have gone to both places.
    EXPECT_EQ(std::string(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0), "after the call\n");
}

// A name planted where the log goes must not turn the door's lines into
// writes to some other file; the log is then refused with one line telling
// why, and the lines stay on standard error.
TEST_F(StandardIo, LogThatIsNotARegularFileOfItsOwnIsRefused) {
    // The default action of SIGALRM ends the process, so a blocked open becomes a failed run after
    // 30 seconds.
    alarm(30);  // a FIFO opened the blocking way would stop the test program for good
    const std::string secret = "export PATH=/usr/bin\n";
    write_file("private.txt", secret);
    ASSERT_EQ(chmod("private.txt", 0600), 0);
    int reader = -1;
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* why;
    };
    // Without a reader, a non-blocking open of a FIFO for writing fails by itself. With one it
    // succeeds, so that case is refused only if the type of the file is looked at.
    const Case cases[] = {
        {"a link to a private file", [] { ASSERT_EQ(symlink("private.txt", "QRVLNODE2.LOG"), 0); },
         "a link stands at its name"},
        {"a link to a missing file", [] { ASSERT_EQ(symlink("missing.txt", "QRVLNODE2.LOG"), 0); },
         "a link stands at its name"},
        {"a hard link of a private file", [] { ASSERT_EQ(link("private.txt", "QRVLNODE2.LOG"), 0); },
         "it is a hard link of another file"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("QRVLNODE2.LOG", 0644), 0); }, "it is not a regular file"},
        {"a FIFO someone reads",
         [&reader] {
             ASSERT_EQ(mkfifo("QRVLNODE2.LOG", 0644), 0);
             reader = open("QRVLNODE2.LOG", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         "it is not a regular file"},
        {"a directory", [] { ASSERT_EQ(mkdir("QRVLNODE2.LOG", 0755), 0); }, "it is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        struct stat before {};
        // lstat describes the planted name itself, where stat would follow a link. It also stops
        // the test if planting failed, because an ASSERT inside the lambda leaves only the lambda.
        ASSERT_EQ(lstat("QRVLNODE2.LOG", &before), 0);
        const auto err = pipe_ends();
        ASSERT_EQ(fcntl(err[0], F_SETFL, O_NONBLOCK), 0);
        use(saved[0], saved[1], err[1]);
        console_init();
        const bool opened_log = console_log_to_file("QRVLNODE2.LOG");
        console_line("Carrier Lost...");
        put_back();

        EXPECT_FALSE(opened_log);
        std::array<char, 512> buffer{};
        const ssize_t got = read(err[0], buffer.data(), buffer.size());
        // The refusal comes first and names the reason, then the ordinary line follows on the same
        // pipe.
        EXPECT_EQ(std::string(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0),
                  std::string(" \xe2\x96\xac Cannot log to QRVLNODE2.LOG (") + c.why +
                      "); the lines stay on standard error.\nCarrier Lost...\n");
        struct stat after {};
        ASSERT_EQ(lstat("QRVLNODE2.LOG", &after), 0);
        // The same inode and mode show that the planted entry was neither replaced nor given new
        // permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        std::ifstream target("private.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), std::istreambuf_iterator<char>()), secret);
        struct stat target_info {};
        ASSERT_EQ(stat("private.txt", &target_info), 0);
        // The private file must keep its mode as well as its text; a log is otherwise made
        // readable by all, which would expose it through a link.
        EXPECT_EQ(target_info.st_mode & 07777, 0600u);
        EXPECT_NE(access("missing.txt", F_OK), 0) << "nothing made through the link";

        if (reader >= 0) close(reader);
        // Reset so that a later case does not close the same number again.
        reader = -1;
        std::error_code ignored;
        // Clears the name for the next case. For a link this removes the link and not its target.
        std::filesystem::remove("QRVLNODE2.LOG", ignored);
    }
    alarm(0);
}

TEST_F(StandardIo, MissingLogIsMadeReadableByAllAndAnExistingOneKeepsItsMode) {
    // A mask of 077 would cut 0644 down to 0600, so the mode checked below shows that the mask
    // does not decide it. The mask holds for the whole process and is put back before anything
    // else is made.
    const mode_t old_mask = umask(077);
    const bool made = console_log_to_file("QRVLNODE4.LOG");
    umask(old_mask);
    EXPECT_TRUE(made);
    write_file("QRVLNODE5.LOG", "an earlier call\n");
    ASSERT_EQ(chmod("QRVLNODE5.LOG", 0600), 0);
    EXPECT_TRUE(console_log_to_file("QRVLNODE5.LOG"));
    console_init();
    // The first file was made by the console and must be 0644; the second was there before with
    // 0600 and must stay that way.
    for (const auto& [name, mode] : {std::pair{"QRVLNODE4.LOG", 0644u}, std::pair{"QRVLNODE5.LOG", 0600u}}) {
        SCOPED_TRACE(name);
        struct stat info {};
        ASSERT_EQ(lstat(name, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST_F(StandardIo, LogFileThatCannotBeOpenedKeepsStandardError) {
    EXPECT_FALSE(console_log_to_file("no such directory/QRVLNODE1.LOG"));
}

}  // namespace
