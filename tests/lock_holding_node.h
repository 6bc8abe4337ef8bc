// Another node, standing in as a forked process, that holds LOCK.QRV as a
// live node does (its kernel lock with it) until the code under test comes to
// the lock, then writes a slot of the game file and lets go: what that code
// reads or writes shows whether it waited.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "door/call.h"
#include "door/lock.h"
#include "tests/file_opens.h"
#include "tests/game_slots.h"

// Starts the node; returns once it holds the lock, or -1 when it could not
// be started or never took the lock. Slot n's bytes are written at the
// record's place (n = 0 is the header record).
inline pid_t start_node_holding_lock(int slot, const std::string& slot_bytes) {
    int holding[2];
    if (pipe(holding) != 0) return -1;
    const pid_t node = fork();
    if (node < 0) return -1;
    if (node == 0) {
        close(holding[0]);
        Call call;  // the other node's own call
        if (!take_lock(call, "LOCK.QRV")) _exit(2);
        const int watch = watch_opens();  // from now on, an open of the lock is the tested code's
        if (watch < 0 || write(holding[1], "h", 1) != 1) _exit(3);
        // Code that never comes to the lock ends the wait after a while, as a failure.
        if (count_opens(watch, "LOCK.QRV", 1, -1, 60'000) < 1) _exit(4);
        std::fstream out(kGameFileName, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(slot) * static_cast<std::streamoff>(kRecordSize));
        out.write(slot_bytes.data(), static_cast<std::streamsize>(slot_bytes.size()));
        out.close();
        release_lock(call, "LOCK.QRV");
        _exit(out.fail() ? 1 : 0);
    }
    close(holding[1]);
    char held = 0;
    const bool holds = read(holding[0], &held, 1) == 1;
    close(holding[0]);
    return holds ? node : -1;
}

// Waits for the node; true when it wrote its slot and let go of the lock.
inline bool node_ended_cleanly(pid_t node) {
    int status = 0;
    return waitpid(node, &status, 0) == node && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
