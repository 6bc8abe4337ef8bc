// Waiting without burning the processor.
#pragma once

#include <functional>

// Blocks until a local key, a byte from the caller or the next change of the
// clock's second, whichever comes first. The display is brought up to date first.
void wait_for_activity();

// Blocks until the clock's second changes; keys and bytes wait in their buffers.
void wait_for_next_second();

// Tests: called instead of blocking while the test clock runs, so that a
// script can feed keys and bytes; when it feeds nothing, the clock moves on
// one second.
void wait_set_test_hook(std::function<void()> hook);
