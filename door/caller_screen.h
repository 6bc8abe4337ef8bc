// The caller's screen as the door has drawn it: every byte put on the
// caller's line goes through a PC screen model, whatever the sysop's console
// shows. Questions about where the caller's cursor stands are answered here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

struct Call;

// The rows the door's screens use on the caller's side. Below them the
// caller's terminal may have one row or two (24 or 25), so the text area
// scrolls as a whole above them: a line feed on its last row moves rows 1 to
// 23 up and leaves the cursor there, as the sysop's console does with its
// status bar.
constexpr int kCallerTextRows = 23;

// What a scroll of the text area leaves in its freed row, on the caller's
// screen and on the console: blue on black.
constexpr std::uint8_t kScrollFillAttr = 0x01;

struct CallerScreen {
    ScreenModel model;
    AnsiInterpreter interpreter;
    // The caller's screen as the sysop's console was last given it; none
    // when the console must be given all of it again.
    std::optional<ScreenModel> on_console;
    // The caller was sent something since the console was last given it.
    bool console_behind = false;
};

// One byte the caller was sent (CP437, before the line's code page), which
// puts the console behind; tells whether it rings the caller's bell.
AnsiEffect caller_screen_feed(CallerScreen& screen, std::uint8_t byte);

// With snoop on in a remote call, the console shows the caller's screen: the
// cells changed since it was last given them, on the rows above the status
// bar, and the caller's cursor and colour. Afresh gives it every cell (snoop
// or the status bar just switched, or the console was cleared).
void copy_caller_screen_to_console(Call& call, bool afresh = false);

// The console is given the caller's screen a screen at a time, as the
// caller's line is written: wherever the door is about to wait (for a key, a
// pause, a paced line's next second, a lock) or to write a line for the
// sysop alone, it catches up with what the caller was sent since it last
// did, and is shown. Nothing to do when snoop is off, in local mode, or when
// the console has everything already.
void console_catch_up(Call& call);

// Where the caller's cursor stands and what is on the caller's screen at a
// place: from the caller's screen in a remote call, from the console in local
// mode, where the console is the caller's screen.
const ScreenModel& caller_view(const Call& call);
ScreenPos caller_cursor(const Call& call);
std::uint8_t caller_char_at(const Call& call, ScreenPos at);
