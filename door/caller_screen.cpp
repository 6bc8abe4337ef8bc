/*
 * Bytes sent to the caller are drawn at once into a model of the caller's screen, while the
 * sysop's console is only marked as behind. Later console_catch_up paints the cells that differ
 * from on_console, the copy of what the console last got, and that copy is then replaced.
 * Questions about the cursor or a cell go to the same model, or to the console's own view in local
 * mode.
 */
#include "door/caller_screen.h"

#include <algorithm>

#include "door/call.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/screen_diff.h"

namespace {

}  // namespace

AnsiEffect caller_screen_feed(CallerScreen& screen, std::uint8_t byte) {
    const AnsiEffect effect = ansi_feed(screen.interpreter, screen.model, byte);
    screen.console_behind = true;
    // A cursor that reached row 24 scrolls the text up once and ends on row 23.
    while (screen.model.cursor.row > kCallerTextRows) {
        model_scroll_up(screen.model, 1, kCallerTextRows, kScrollFillAttr);
        --screen.model.cursor.row;
    }
    return effect;
}

void copy_caller_screen_to_console(Call& call, bool afresh) {
    CallerScreen& caller = call.caller_screen;
    // Without the old copy screen_changes gets a null pointer instead of a screen to compare with.
    if (afresh) caller.on_console.reset();
    const ScreenChanges changes =
        screen_changes(caller.on_console ? &*caller.on_console : nullptr, caller.model);
    const int last_row = call.session.bottom_row;
    for (const PaintRun& run : changes.runs) {
        if (run.start.row <= last_row) console_put_cells(run.start, run.cells);
    }
    // Lines for the sysop alone may have moved the console's cursor.
    console_move_cursor({caller.model.cursor.column, std::min(caller.model.cursor.row, last_row)});
    console_set_attr(caller.interpreter.attr);
    caller.on_console = caller.model;  // rows under the bar: given afresh when the bar goes
    caller.console_behind = false;
}

void console_catch_up(Call& call) {
    // Returning here leaves console_behind set, so what was missed is still painted once snoop is
    // on.
    if (!call.caller_screen.console_behind || call.session.local_mode || !call.session.snoop) return;
    copy_caller_screen_to_console(call);
    console_refresh();
}

const ScreenModel& caller_view(const Call& call) {
    return call.session.local_mode ? console_view() : call.caller_screen.model;
}

ScreenPos caller_cursor(const Call& call) { return caller_view(call).cursor; }

std::uint8_t caller_char_at(const Call& call, ScreenPos at) {
    if (!on_screen(at)) return ' ';
    return cell_at(caller_view(call).cells, at).ch;
}
