// Keys from the caller and the sysop, the line editor, and the watchdog that
// counts the caller's minutes and idle time.
#pragma once

#include <cstdint>
#include <string>

void input_init();  // the watchdog has seen no minute yet

// One pass of the watchdog; key becomes 1, or the local key read.
void door_poll(std::uint8_t& key);

// Whether a key came from either side (and was consumed); never waits.
bool key_waiting();

// Reads an answer of at most max_length characters, starting from line.
void CONTROL_INPUT(std::string& line, int max_length);

// Marks the current minute as seen, so a boundary passed while waiting at a
// prompt is not charged twice.
void watchdog_mark_minute();
