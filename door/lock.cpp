#include "door/lock.h"

#include <algorithm>
#include <vector>

#include "door/session.h"
#include "door/session_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_lock.h"

namespace {

constexpr int kAttemptBound = 1000;
constexpr int kPauseMs = 10;  // 1,000 attempts take about ten seconds
constexpr const char* kLockTitle = "Orvane Software Door Lock File";

struct HeldLock {
    std::string name;
    LockFileHandle handle;
    int depth = 0;  // takes not yet matched by a release
};

// The locks this process holds.
std::vector<HeldLock> held_locks;

std::vector<HeldLock>::iterator find_held(const std::string& name) {
    return std::find_if(held_locks.begin(), held_locks.end(),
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

// Waits out a lock file whose holder cannot be asked, keeping its kernel lock
// meanwhile so that the other nodes of this machine wait on us instead of
// counting for themselves. The probe was the first attempt. True once the
// count has passed the bound with the file unchanged; false, with the file
// let go, when it went or changed before (its holder let go, or another node
// took it over).
bool outwait_stale_lock(const std::string& name, LockFileProbe& stale) {
    for (int attempts = 1; attempts <= kAttemptBound; ++attempts) {
        clock_pause_ms(kPauseMs);
        if (!lock_file_unchanged(stale, name)) {
            lock_file_close(stale.handle);
            return false;
        }
    }
    return true;
}

enum class Outcome { taken, look_again, refused };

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

Outcome replace_stale_lock(const std::string& name, LockFileProbe& stale, LockFileHandle& handle) {
    int error_code = 0;
    switch (lock_file_replace(stale, name, kLockTitle, handle, error_code)) {
    case LockFileReplace::replaced:
        return Outcome::taken;
    case LockFileReplace::changed:
        return Outcome::look_again;
    case LockFileReplace::failed:
        break;
    }
    report_unusable(name, LockFileState::failed, error_code);
    return Outcome::refused;
}

// One look at the lock file, and what follows from what it shows.
Outcome attempt(const std::string& name, LockFileHandle& handle) {
    LockFileProbe probe = lock_file_probe(name);
    switch (probe.state) {
    case LockFileState::absent:
        return create_lock(name, handle);
    case LockFileState::held:
        // A live holder is waited for however long it takes.
        clock_pause_ms(kPauseMs);
        return Outcome::look_again;
    case LockFileState::orphaned:
        // Its holder died on this machine, and its kernel lock with it.
        return replace_stale_lock(name, probe, handle);
    case LockFileState::uncheckable:
        if (!outwait_stale_lock(name, probe)) return Outcome::look_again;
        report_stale_lock();
        return replace_stale_lock(name, probe, handle);
    case LockFileState::not_regular:
    case LockFileState::failed:
        break;
    }
    report_unusable(name, probe.state, probe.error_code);
    return Outcome::refused;
}

bool acquire(const std::string& name, LockFileHandle& handle) {
    Outcome outcome = Outcome::look_again;
    while (outcome == Outcome::look_again) outcome = attempt(name, handle);
    return outcome == Outcome::taken;
}

}  // namespace

bool take_lock(const std::string& name) {
    const auto held = find_held(name);
    if (held != held_locks.end()) {
        ++held->depth;
        return true;
    }
    LockFileHandle handle;
    if (!acquire(name, handle)) return false;
    held_locks.push_back(HeldLock{name, handle, 1});
    return true;
}

void release_lock(const std::string& name) {
    const auto held = find_held(name);
    if (held == held_locks.end() || --held->depth > 0) return;
    if (!lock_file_release(held->handle, name)) startup_line(" Unable to delete lock file " + name);
    held_locks.erase(held);
}
