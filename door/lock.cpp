#include "door/lock.h"

#include "door/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

constexpr int kAttemptBound = 1000;
constexpr int kPauseMs = 10;  // 1,000 attempts take about ten seconds
constexpr const char* kLockContents = "Orvane Software Door Lock File\r\n";

void report_stale_lock() {
    startup_line(" Lock file has been found and was not deleted by another node");
    console_line("   in a sufficient amount of time.  Assuming the other node has crashed");
    console_line("   and deleting the lock file");
}

}  // namespace

bool take_lock(const std::string& name) {
    int attempts = 0;
    for (;;) {
        ++attempts;
        const CreateResult result = file_create_new(name, kLockContents);
        // A lock that cannot be created at all is not waited for.
        if (result != CreateResult::exists) return true;
        if (attempts > kAttemptBound) {
            report_stale_lock();
            release_lock(name);
            attempts = 0;  // another node may take it first; then wait for it again
            continue;
        }
        clock_pause_ms(kPauseMs);
    }
}

void release_lock(const std::string& name) {
    if (!file_remove(name)) console_line(" \x16 Unable to delete lock file " + name);
}
