#include "platform/screen_diff.h"

namespace {

// The runs of one row: cells that differ from what is shown, split where a
// cell is already right.
void add_row_runs(const ScreenModel* shown, const ScreenModel& next, int row, std::vector<PaintRun>& runs) {
    bool in_run = false;
    for (int column = 1; column <= kScreenColumns; ++column) {
        const ScreenPos at{column, row};
        const ScreenCell& cell = cell_at(next.cells, at);
        if (shown != nullptr && cell_at(shown->cells, at) == cell) {
            in_run = false;
            continue;
        }
        if (!in_run) runs.push_back(PaintRun{at, {}});
        runs.back().cells.push_back(cell);
        in_run = true;
    }
}

}  // namespace

CursorLook cursor_look(CursorShape shape) {
    if (shape == kHiddenCursor) return CursorLook::hidden;
    // A cursor that starts high in the character cell is a block.
    return shape.start <= 4 ? CursorLook::block : CursorLook::line;
}

ScreenChanges screen_changes(const ScreenModel* shown, const ScreenModel& next) {
    ScreenChanges changes;
    for (int row = 1; row <= kScreenRows; ++row) add_row_runs(shown, next, row, changes.runs);
    const CursorLook look = cursor_look(next.cursor_shape);
    if (shown == nullptr || cursor_look(shown->cursor_shape) != look) changes.cursor_look = look;
    // Drawing cells moves the terminal's cursor, so it is put back after any.
    if (shown == nullptr || !changes.runs.empty() || changes.cursor_look || shown->cursor != next.cursor) {
        changes.cursor = next.cursor;
    }
    return changes;
}
