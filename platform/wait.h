// Waiting without burning the processor.
#pragma once

#include <functional>

// Blocks until a local key, a byte from the caller or the next change of the
// clock's second, whichever comes first. The display is brought up to date first.
void wait_for_activity();

// Blocks until the clock's second changes; keys and bytes wait in their buffers.
void wait_for_next_second();

// Blocks until a byte from the caller or for at most limit_ms, whichever
// comes first; local keys wait in their buffer. With the test clock, the
// script is given its turn and, when it sends nothing, the clock moves on by
// the whole limit.
void wait_for_caller_byte(int limit_ms);

// Tests: called instead of blocking while the test clock runs, so that a
// script can feed keys and bytes; when it feeds nothing, the clock moves on
// one second.
void wait_set_test_hook(std::function<void()> hook);
