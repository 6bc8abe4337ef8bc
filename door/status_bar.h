// The sysop's status bar on the bottom two rows of the local screen, and the
// switches of snoop and the bar (the hot keys are door/hot_keys.h).
#pragma once

#include <cstdint>
#include <string>

struct Call;

// What the bottom of the local screen shows. The values are the door's own
// mode numbers.
enum class StatusBarMode : std::int16_t {
    none = 0,      // no bar: the text area runs down to row 25
    two_rows = 2,  // the bar on rows 24 and 25
    help = 4,      // the hot-key help over row 25, drawn once; never a lasting mode
};

// Draws the bar for the mode on the local screen only and sets bottom_row.
void draw_status_bar(Call& call, StatusBarMode mode);

// The two bar rows as built from the session (80 characters each).
std::string status_bar_top_row(const Call& call);
std::string status_bar_bottom_row(const Call& call);

// ALT-S: the local echo off (the screen blanked) or back on.
void switch_snoop(Call& call);
// ALT-B: the status bar off (its rows blanked) or back on.
void switch_status_bar(Call& call);
