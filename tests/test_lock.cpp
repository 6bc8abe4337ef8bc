// The lock file between nodes: exclusion under contention, and a lock left by
// a crashed node taken over after the bound.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "door/lock.h"
#include "platform/console.h"
#include "tests/scenario.h"

namespace {

class Lock : public GameDirectory {};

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

TEST_F(Lock, EightNodesIncrementingUnderTheLockLoseNothing) {
    constexpr int kNodes = 8;
    constexpr int kRounds = 200;
    write_counter(0);
    std::vector<pid_t> nodes;
    for (int n = 0; n < kNodes; ++n) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kRounds; ++i) {
                take_lock("LOCK.QRV");
                write_counter(read_counter() + 1);
                release_lock("LOCK.QRV");
            }
            _exit(0);
        }
        nodes.push_back(pid);
    }
    for (const pid_t pid : nodes) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(read_counter(), kNodes * kRounds);
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

TEST_F(Lock, FreeLockIsTakenAtOnceAndHoldsItsLine) {
    console_init();
    const auto started = std::chrono::steady_clock::now();
    take_lock("LOCK.QRV");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    std::ifstream in("LOCK.QRV", std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "Orvane Software Door Lock File\r\n");
    release_lock("LOCK.QRV");
    EXPECT_FALSE(file_present("LOCK.QRV"));
    release_lock("LOCK.QRV");  // a missing lock is no error
}

TEST_F(Lock, LockLeftByACrashedNodeIsTakenOverAfterTheBound) {
    console_init();
    write_file("LOCK.QRV", "left behind\r\n");
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    take_lock("LOCK.QRV");
    const auto waited = std::chrono::steady_clock::now() - started;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(waited, std::chrono::seconds(5)) << "a live holder is never robbed at once";
    EXPECT_NE(said.find("Lock file has been found and was not deleted by another node\n"
                        "   in a sufficient amount of time.  Assuming the other node has crashed\n"
                        "   and deleting the lock file\n"),
              std::string::npos)
        << said;
    std::ifstream in("LOCK.QRV");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Orvane Software Door Lock File\r");
    release_lock("LOCK.QRV");
}

}  // namespace
