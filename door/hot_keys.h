// The hot keys the sysop presses at the console: ALT-letters, ALT-F1 and the
// cursor keys that give or take a minute.
#pragma once

#include <cstdint>

// Acts on an extended key from the sysop's keyboard; returns the key value
// handed back to the waiting loop (1 when no key came of it).
std::uint8_t handle_hot_key(std::uint8_t scan_code);
