#include "door/caller_screen.h"

#include "door/call.h"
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

const ScreenModel& caller_view(const Call& call) {
    return call.session.local_mode ? console_view() : call.caller_screen.model;
}

ScreenPos caller_cursor(const Call& call) { return caller_view(call).cursor; }

std::uint8_t caller_char_at(const Call& call, ScreenPos at) {
    if (!on_screen(at)) return ' ';
    return cell_at(caller_view(call).cells, at).ch;
}
