// The caller's link on a real socket: what the caller sends is read off the
// line a block at a time and handed out one byte at a time, in order, however
// the sender's writes cut it up; and which standard input can carry a call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/link.h"
#include "platform/wait.h"

namespace {

using namespace std::string_literals;

class SocketLink : public ::testing::Test {
protected:
    void open_line(bool telnet) {
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        door_end = ends[0];
        caller_end = ends[1];
        link_use_memory(nullptr);
        link_choose_descriptor(door_end, telnet);
        ASSERT_TRUE(link_open(1));
        link_flush();  // the telnet offers go out now, while the caller listens
    }

    void close_line() {
        link_close();
        for (int* fd : {&door_end, &caller_end}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

    void TearDown() override {
        close_line();
        link_set_code_page(CallerCodePage::cp437);
    }

    void caller_sends(const std::string& bytes) {
        ASSERT_EQ(write(caller_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Every byte that has come, taken as the door takes them: one by one,
    // and when none is left, after a wait whose poll tells whether more came.
    std::string take_all() {
        std::string taken;
        std::uint8_t byte = 0;
        for (;;) {
            wait_for_caller_byte(0);
            if (!link_receive(byte)) return taken;
            do {
                taken += static_cast<char>(byte);
            } while (link_receive(byte));
        }
    }

    // Everything on the caller's end of the line now (the door has flushed).
    std::string caller_takes() {
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = recv(caller_end, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }

    int door_end = -1;
    int caller_end = -1;
};

struct BlocksCase {
    const char* what;
    bool telnet;
    std::vector<std::string> writes;  // each taken off the line before the next is sent
    std::string keys;
};

std::string long_text() {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(SocketLink, BytesComeOutOneByOneInOrderHoweverTheyAreCut) {
    const BlocksCase cases[] = {
        {"more than one read's worth", false, {long_text()}, long_text()},
        {"more than one read's worth over telnet", true, {long_text()}, long_text()},
        {"CR NUL and CR LF are one Enter", false, {"a\r\0b\r\nc"s}, "a\rb\rc"},
        {"CR NUL cut after the CR", false, {"a\r", "\0b"s}, "a\rb"},
        {"CR LF cut after the CR, over telnet", true, {"a\r", "\nb"}, "a\rb"},
        {"NUL and LF on their own stay", false, {"x\0y\nz"s}, "x\0y\nz"s},
        {"CR CR LF is two Enters", false, {"\r\r\n"}, "\r\r"},
        {"telnet command cut after IAC", true, {"ab\xff", "\xf1" "cd"}, "abcd"},
        {"telnet negotiation cut before its option", true, {"a\xff\xfd", "\x01" "b"}, "ab"},
        {"doubled 255 cut in two is one data byte", true, {"a\xff", "\xff" "b"}, "a\xff" "b"},
        {"subnegotiation cut in its middle", true, {"a\xff\xfa\xc8xy", "z\xff\xf0" "b"}, "ab"},
    };
    for (const BlocksCase& c : cases) {
        SCOPED_TRACE(c.what);
        open_line(c.telnet);
        std::string taken;
        for (const std::string& block : c.writes) {
            caller_sends(block);
            taken += take_all();
        }
        EXPECT_EQ(taken, c.keys);
        EXPECT_TRUE(link_carrier());
        close_line();
    }
}

TEST_F(SocketLink, BytesSentBeforeAHangUpAreTakenBeforeTheCarrierGoes) {
    open_line(true);
    caller_sends("Q\r\n");
    ASSERT_EQ(shutdown(caller_end, SHUT_WR), 0);
    std::string taken;
    std::uint8_t byte = 0;
    // As the door reads keys: a wait, then what came; the hang-up shows as
    // the wait finds the line readable and the read finds its end.
    for (int waits = 0; waits < 50 && link_carrier(); ++waits) {
        wait_for_caller_byte(1000);
        while (link_receive(byte)) taken += static_cast<char>(byte);
    }
    EXPECT_EQ(taken, "Q\r");
    EXPECT_FALSE(link_carrier());
    EXPECT_FALSE(link_receive(byte));
}

TEST_F(SocketLink, BytesPutBackComeOutFirstThenTheRestInOrder) {
    open_line(true);
    caller_sends("abcdef");
    std::uint8_t byte = 0;
    ASSERT_TRUE(link_receive(byte));
    ASSERT_TRUE(link_receive(byte));
    link_push_back("xy");  // put back while "cdef" still waits in the link
    EXPECT_EQ(take_all(), "xycdef");
    link_push_back("z");   // and when nothing waits
    caller_sends("g");
    EXPECT_EQ(take_all(), "zg");
}

struct CodePageCase {
    const char* what;
    CallerCodePage page;
    bool telnet;
    std::vector<std::string> writes;  // what the caller types, cut as sent
    std::string keys;
    std::string wire;  // what the door's "\x1b[2J\xcd\xff" puts on the line
};

TEST_F(SocketLink, TheCallersCodePageHoldsOnARealLine) {
    const CodePageCase cases[] = {
        {"UTF-8: a letter cut between writes, a clear that homes", CallerCodePage::utf8, false,
         {"n\xc3", "\xab\xe2\x82\xac\r"}, "n\x89\r", "\x1b[2J\x1b[H\u2550\u00a0"},
        {"UTF-8 over telnet: a command inside a character, no 255 to double", CallerCodePage::utf8, true,
         {"\xc3\xff\xf1\xab", "\xc3\xff\xff"}, "\x89", "\x1b[2J\x1b[H\u2550\u00a0"},
        {"CP437 over telnet: bytes as typed, a 255 doubled", CallerCodePage::cp437, true,
         {"\xc3\xab"}, "\xc3\xab", "\x1b[2J\x1b[H\xcd\xff\xff"},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.what);
        open_line(c.telnet);
        link_set_code_page(c.page);
        caller_takes();  // the telnet offers
        std::string taken;
        for (const std::string& block : c.writes) {
            caller_sends(block);
            taken += take_all();
        }
        EXPECT_EQ(taken, c.keys);
        for (const char byte : "\x1b[2J\xcd\xff"s) link_transmit(static_cast<std::uint8_t>(byte));
        link_flush();
        EXPECT_EQ(caller_takes(), c.wire);
        close_line();
    }
}

// With DOOR32.SYS comm type 2 the call runs over standard input only when it
// is live: a terminal, a pipe or a socket. Anything else there (a regular
// file, /dev/null, nothing at all) leaves the call to the socket the drop
// file names.
TEST(StandardInput, IsLiveOnlyAsATerminalPipeOrSocket) {
    const std::string file = std::filesystem::temp_directory_path() / ("qrvl-stdin-" + std::to_string(getpid()));
    {
        std::ofstream(file) << "not a caller\n";
    }
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_ends), 0);
    int socket_ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socket_ends), 0);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int regular = open(file.c_str(), O_RDONLY);
    const int null_device = open("/dev/null", O_RDONLY);
    ASSERT_GE(regular, 0);
    ASSERT_GE(null_device, 0);
    struct Case {
        const char* what;
        int fd;  // put on standard input; -1: standard input closed
        bool live;
    };
    const Case cases[] = {
        {"a terminal", slave, true},        {"a pipe", pipe_ends[0], true},
        {"a socket", socket_ends[0], true}, {"a regular file", regular, false},
        {"/dev/null", null_device, false},  {"closed", -1, false},
    };
    const int kept = dup(STDIN_FILENO);
    ASSERT_GE(kept, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fd >= 0) {
            ASSERT_EQ(dup2(c.fd, STDIN_FILENO), STDIN_FILENO);
        } else {
            close(STDIN_FILENO);
        }
        const bool live = link_stdin_live();
        ASSERT_EQ(dup2(kept, STDIN_FILENO), STDIN_FILENO);
        EXPECT_EQ(live, c.live);
    }
    for (const int fd : {kept, pipe_ends[0], pipe_ends[1], socket_ends[0], socket_ends[1], master, slave, regular,
                         null_device}) {
        close(fd);
    }
    std::remove(file.c_str());
}

TEST(MemoryLinkCodePage, AUtf8CallerInMemoryTypesAndReadsAsOnALine) {
    MemoryLink memory;
    link_use_memory(&memory);
    link_set_code_page(CallerCodePage::utf8);
    std::uint8_t byte = 0;
    for (const char c : "a\xc3"s) memory.incoming.push_back(static_cast<std::uint8_t>(c));
    ASSERT_TRUE(link_receive(byte));
    EXPECT_EQ(byte, 'a');
    EXPECT_FALSE(link_byte_waiting()) << "half a character is no key yet";
    memory.incoming.push_back(0xab);
    ASSERT_TRUE(link_receive(byte));
    EXPECT_EQ(byte, 0x89);
    for (const char c : "\x1b[2J\xcd"s) link_transmit(static_cast<std::uint8_t>(c));
    EXPECT_EQ(memory.outgoing, "\x1b[2J\x1b[H\u2550");
    link_use_memory(nullptr);
    EXPECT_EQ(link_code_page(), CallerCodePage::cp437) << "the next test caller starts on a PC terminal";
}

// Output waits in the link until the door waits for input (which flushes
// it), so that a screen goes out in one write; a queue of 16 KiB goes at once.
TEST_F(SocketLink, OutputGoesOutAScreenAtATime) {
    open_line(false);
    caller_takes();
    const std::string screen = long_text().substr(0, 6000);
    for (const char c : screen) link_transmit(static_cast<std::uint8_t>(c));
    EXPECT_EQ(caller_takes(), "") << "nothing before the flush";
    link_flush();
    EXPECT_EQ(caller_takes(), screen);

    const std::string longer = long_text();
    for (const char c : longer) link_transmit(static_cast<std::uint8_t>(c));
    EXPECT_EQ(caller_takes(), longer.substr(0, 16384)) << "a full queue went out without a flush";
    link_flush();
    EXPECT_EQ(caller_takes(), longer.substr(16384));
}

// A caller who hangs up in the middle of a long screen: the write that finds
// the line gone ends it, with no wait and no look at the carrier in between,
// and nothing more is queued.
TEST_F(SocketLink, HangUpMidScreenIsFoundByTheWrite) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);  // as the door runs
    open_line(false);
    ASSERT_TRUE(link_carrier());
    ASSERT_EQ(close(caller_end), 0);
    caller_end = -1;
    std::size_t queued = 0;
    for (const char c : long_text()) queued += link_transmit(static_cast<std::uint8_t>(c));
    EXPECT_EQ(queued, 16384u) << "the write of the first 16 KiB found the line gone";
    EXPECT_FALSE(link_carrier());
    std::signal(SIGPIPE, previous);
}

}  // namespace
