#include "door/lock.h"

#include <algorithm>
#include <vector>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_lock.h"
#include "platform/link.h"

namespace {

constexpr int kAttemptBound = 1000;
constexpr int kPauseMs = 10;  // 1,000 attempts take about ten seconds
constexpr const char* kLockTitle = "Orvane Software Door Lock File";

std::vector<HeldLock>::iterator find_held(Call& call, const std::string& name) {
    return std::find_if(call.held_locks.begin(), call.held_locks.end(),
                        [&](const HeldLock& held) { return held.name == name; });
}

void report_stale_lock() {
    startup_line(" Lock file has been found and was not deleted by another node");
    console_line("   in a sufficient amount of time.  Assuming the other node has crashed");
    console_line("   and deleting the lock file");
}

void report_unusable(const std::string& name, LockFileState state, int error_code) {
    if (state == LockFileState::not_regular) {
        startup_line(" Lock file " + name + " is not a regular file.");
    } else {
        startup_line(" Unable to use lock file " + name + " (error #" + std::to_string(error_code) + ").");
    }
}

// A lock file that stands in the way for this many attempts (two seconds;
// nodes hold the lock for milliseconds) is named on the console. After a
// second of waiting, the caller's line is looked at every kLineCheckEvery.
constexpr int kReportAfter = 200;
constexpr int kLineCheckAfter = 100;
constexpr int kLineCheckEvery = 10;

// One take of the lock: how long it has waited, and what was said.
struct Wait {
    int attempts = 0;            // looks that did not get the lock
    int unvouched_attempts = 0;  // of those, in a row, with no live node holding it
    std::uint64_t inode = 0;     // the lock file seen last
    int attempts_on_file = 0;    // looks in a row that found that file
    bool reported = false;
};

enum class Outcome { taken, look_again, refused, caller_gone };

Outcome create_lock(const std::string& name, LockFileHandle& handle) {
    int error_code = 0;
    switch (lock_file_create(name, kLockTitle, handle, error_code)) {
    case LockFileCreate::created:
        return Outcome::taken;
    case LockFileCreate::exists:
        return Outcome::look_again;  // another node was first
    case LockFileCreate::failed:
        break;
    }
    report_unusable(name, LockFileState::failed, error_code);
    return Outcome::refused;
}

Outcome replace_stale_lock(const std::string& name, LockFileProbe& stale, LockFileHandle& handle, bool timed) {
    int error_code = 0;
    switch (lock_file_replace(stale, name, kLockTitle, handle, error_code)) {
    case LockFileReplace::replaced:
        // Said by the one node that took it over, not by every node that waited.
        if (timed) report_stale_lock();
        return Outcome::taken;
    case LockFileReplace::changed:
        return Outcome::look_again;
    case LockFileReplace::failed:
        break;
    }
    report_unusable(name, LockFileState::failed, error_code);
    return Outcome::refused;
}

// Who holds the lock, as the console names it.
std::string holder_text(const LockFileProbe& probe) {
    const std::string named = probe.holder.host.empty()
                                  ? std::string("a file without a holder line")
                                  : "process " + std::to_string(probe.holder.pid) + " on " + probe.holder.host;
    if (probe.state == LockFileState::held) return "node " + named;
    return "no live node (" + named + ")";
}

// Once in a take, for a lock file that has stood in the way for a while.
void report_long_hold(const std::string& name, const LockFileProbe& probe, Wait& wait) {
    wait.attempts_on_file = probe.handle.inode == wait.inode ? wait.attempts_on_file + 1 : 1;
    wait.inode = probe.handle.inode;
    if (wait.reported || wait.attempts_on_file < kReportAfter) return;
    wait.reported = true;
    const long waited = static_cast<long>(wait.attempts_on_file) * kPauseMs / 1000;
    startup_line(" Waiting for lock file " + name + ", held for " +
                 std::to_string(std::max(probe.age_seconds, waited)) + " seconds by " + holder_text(probe) + ".");
}

// A caller who hangs up while the node waits ends the call: the wait gives
// up (what was to be saved is not, as with any hang-up). Without a line (a
// local call, a maintenance command, the call's end) the wait goes on: only
// a live node's lock is waited for longer than the bound.
bool caller_gone(Call& call) {
    DoorSession& session = call.session;
    if (session.local_mode || !link_is_open() || carrier_present(call)) return false;
    console_catch_up(call);
    console_line("Carrier Lost...");
    session.exit_requested = true;
    return true;
}

// One look at the lock file, and what follows from what it shows.
Outcome attempt(Call& call, const std::string& name, LockFileHandle& handle, Wait& wait) {
    LockFileProbe probe = lock_file_probe(name);
    switch (probe.state) {
    case LockFileState::absent:
        return create_lock(name, handle);
    case LockFileState::orphaned:
        // Its holder died on this machine, and its kernel lock with it.
        return replace_stale_lock(name, probe, handle, false);
    case LockFileState::held:
    case LockFileState::uncheckable:
        break;
    case LockFileState::not_regular:
    case LockFileState::failed:
        report_unusable(name, probe.state, probe.error_code);
        return Outcome::refused;
    }
    // A live node is waited for however long it takes; anything else is
    // taken over once it has stood in the way for the whole bound.
    wait.unvouched_attempts = probe.state == LockFileState::held ? 0 : wait.unvouched_attempts + 1;
    if (wait.unvouched_attempts > kAttemptBound) return replace_stale_lock(name, probe, handle, true);
    report_long_hold(name, probe, wait);
    lock_file_close(probe.handle);
    if (++wait.attempts % kLineCheckEvery == 0 && wait.attempts >= kLineCheckAfter && caller_gone(call)) {
        return Outcome::caller_gone;
    }
    console_catch_up(call);  // the screen the caller waits at
    clock_pause_ms(kPauseMs);
    return Outcome::look_again;
}

bool acquire(Call& call, const std::string& name, LockFileHandle& handle) {
    Wait wait;
    Outcome outcome = Outcome::look_again;
    while (outcome == Outcome::look_again) outcome = attempt(call, name, handle, wait);
    return outcome == Outcome::taken;
}

}  // namespace

bool take_lock(Call& call, const std::string& name) {
    const auto held = find_held(call, name);
    if (held != call.held_locks.end()) {
        ++held->depth;
        return true;
    }
    LockFileHandle handle;
    if (!acquire(call, name, handle)) return false;
    call.held_locks.push_back(HeldLock{name, handle, 1});
    return true;
}

void release_lock(Call& call, const std::string& name) {
    const auto held = find_held(call, name);
    if (held == call.held_locks.end() || --held->depth > 0) return;
    if (!lock_file_release(held->handle, name)) startup_line(" Unable to delete lock file " + name);
    call.held_locks.erase(held);
}
