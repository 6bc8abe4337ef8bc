// Waiting without burning the processor.
#pragma once

#include <functional>

struct FileWatch;

// What ended a wait_for_activity.
enum class Woken {
    activity,      // a key, a byte, the clock's next second, or nothing in particular
    watched_file,  // the watched file changed (no key came with it)
};

// Blocks until a local key, a byte from the caller or the next change of the
// clock's second, whichever comes first, and with a watch also until the
// watched file changes. The display is brought up to date first. A file
// change already noticed ends the wait at once; a key waiting goes first.
Woken wait_for_activity(FileWatch* watch = nullptr);

// Blocks until the clock's second changes; keys and bytes wait in their buffers.
void wait_for_next_second();

// Blocks until a byte from the caller or for at most limit_ms, whichever
// comes first; local keys wait in their buffer. With the test clock, the
// script is given its turn and, when it sends nothing, the clock moves on by
// the whole limit.
void wait_for_caller_byte(int limit_ms);

// Tests: called instead of blocking while the test clock runs, so that a
// script can feed keys and bytes; when it feeds nothing, the clock moves on
// one second, or in wait_for_activity only to the watch's next look when
// that comes first.
void wait_set_test_hook(std::function<void()> hook);
