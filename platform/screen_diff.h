// What a terminal that shows one frame of the screen must draw to show the
// next: the cells that changed, in runs along a row, the cursor's look and
// where the cursor is left. Pure; the display only carries it out.
#pragma once

#include <optional>
#include <vector>

#include "platform/screen_model.h"

// How a terminal shows the cursor: not at all, as a line, or as a block.
enum class CursorLook { hidden, line, block };

CursorLook cursor_look(CursorShape shape);

// Changed cells side by side on one row, from start to the right.
struct PaintRun {
    ScreenPos start;
    std::vector<ScreenCell> cells;
    bool operator==(const PaintRun&) const = default;
};

struct ScreenChanges {
    std::vector<PaintRun> runs;             // top to bottom, left to right
    std::optional<CursorLook> cursor_look;  // only when the look changed
    // Where to leave the cursor, given whenever anything is drawn or the
    // cursor moved; none when the terminal shows the new frame already.
    std::optional<ScreenPos> cursor;
};

// From what the terminal shows (nullptr: nothing known, as on a new display,
// so every cell is drawn) to the frame it is to show.
ScreenChanges screen_changes(const ScreenModel* shown, const ScreenModel& next);
