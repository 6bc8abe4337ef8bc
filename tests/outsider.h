// A process of another user (uid 65534 when the tests run as root) that
// does something to the game directory's files, typically takes a kernel
// lock, and keeps it until the test lets it go.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

// Root may write anywhere: the process drops to an ordinary user first.
inline bool become_ordinary_user() {
    if (geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

struct Outsider {
    pid_t pid = -1;
    int release = -1;  // write end: closing it lets the outsider go
};

// Forks the outsider, which runs setup as the other user and then waits;
// returns once setup is done. A setup that fails is a test failure.
inline Outsider start_outsider(const std::function<bool()>& setup) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return Outsider{};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(release[1]);
        if (!become_ordinary_user() || !setup()) _exit(1);
        const char byte = 'r';
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        char ignored = 0;
        while (read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    EXPECT_TRUE(started) << "the outsider could not do its part";
    return Outsider{pid, release[1]};
}

inline void stop_outsider(Outsider& outsider) {
    if (outsider.pid < 0) return;
    close(outsider.release);
    int status = 0;
    waitpid(outsider.pid, &status, 0);
    outsider = Outsider{};
}
