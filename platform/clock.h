// The one clock of the program: every read of the date and time goes through
// here, so tests can put in a clock that only moves when they say so.
#pragma once

#include <cstdint>

struct ClockReading {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970 of a reading taken as UTC; differences between readings
// are exact whatever the time zone.
std::int64_t clock_seconds(const ClockReading& reading);

// Local date and time of day, to the second.
ClockReading clock_read();

// Milliseconds until the clock's second next changes (0 to 1000).
int clock_ms_to_next_second();

// Milliseconds on a clock that never goes back, for measuring short waits.
// The test clock counts its own seconds and pauses.
std::int64_t clock_elapsed_ms();

// Blocks until the clock's second has changed. With the test clock this moves
// the clock on by one second instead of sleeping.
void clock_sleep_to_next_second();

// Pauses for a short time. With the test clock this moves the clock on by
// that much instead of sleeping.
void clock_pause_ms(int milliseconds);

// Test clock: starts at the given local time and moves only through
// clock_advance, clock_sleep_to_next_second and clock_pause_ms.
void clock_use_test(const ClockReading& start);
void clock_use_system();
bool clock_is_test();
void clock_advance(std::int64_t seconds);
