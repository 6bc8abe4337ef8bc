#include "door/caller_screen.h"

#include "door/session.h"
#include "platform/console.h"

namespace {

// What a scroll of the text area leaves in its freed row: blue on black.
constexpr std::uint8_t kScrollFillAttr = 0x01;

}  // namespace

void caller_screen_feed(CallerScreen& screen, std::uint8_t byte) {
    ansi_feed(screen.interpreter, screen.model, byte);
    while (screen.model.cursor.row > kCallerTextRows) {
        model_scroll_up(screen.model, 1, kCallerTextRows, kScrollFillAttr);
        --screen.model.cursor.row;
    }
}

ScreenPos caller_cursor() {
    if (door_session().local_mode) return console_view().cursor;
    return door_session().caller_screen.model.cursor;
}

std::uint8_t caller_char_at(ScreenPos at) {
    if (!on_screen(at)) return ' ';
    const ScreenModel& screen = door_session().local_mode ? console_view() : door_session().caller_screen.model;
    return cell_at(screen.cells, at).ch;
}
