// The sysop's status bar on the bottom two rows of the local screen, and the
// switches of snoop and the bar (the hot keys are door/hot_keys.h).
#pragma once

#include <cstdint>
#include <string>

constexpr std::int16_t kBarNone = 0;
constexpr std::int16_t kBarTwoRows = 2;
constexpr std::int16_t kBarHelp = 4;

// Draws the bar for the mode on the local screen only and sets bottom_row.
void draw_status_bar(std::int16_t mode);

// The two bar rows as built from the session (80 characters each).
std::string status_bar_top_row();
std::string status_bar_bottom_row();

// ALT-S: the local echo off (the screen blanked) or back on.
void switch_snoop();
// ALT-B: the status bar off (its rows blanked) or back on.
void switch_status_bar();
