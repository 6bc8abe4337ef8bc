#include "door/chat.h"

#include <algorithm>
#include <string>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/hot_keys.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/pc_keys.h"
#include "platform/wait.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kSysopColour = "\x1b[0;32m";
constexpr const char* kCallerColour = "\x1b[0;34m";
constexpr const char* kChatHeadingColour = "\x1b[1;31m";

// A line is wrapped once the cursor passes this column; the word carried to
// the next line starts after a blank right of kWordSearchStop.
constexpr int kWrapColumn = 77;
constexpr int kWordSearchStop = 50;

// The wrap follows the caller's screen, whatever the sysop's console shows.
int cursor_column(Call& call) { return caller_cursor(call).column; }
int cursor_row(Call& call) { return caller_cursor(call).row; }
std::uint8_t char_under_cursor(Call& call) { return caller_char_at(call, caller_cursor(call)); }

// Whether what is sent still reaches the caller's screen: not once the
// caller's line has dropped (the text then goes nowhere).
bool caller_screen_follows(Call& call) { return call.session.local_mode || carrier_present(call); }

// A text for the sysop alone, after what the caller was sent.
void show_locally(Call& call, const std::string& text) {
    console_catch_up(call);
    for (const char c : text) console_echo(static_cast<std::uint8_t>(c));
    console_refresh();
}

// Acts on the sysop's extended key as the chat has it: ALT-L and the keys
// that are no hot keys do nothing, ALT-F1 shows the help row. True when the
// key also reaches the caller as a typed character (ALT-T).
bool act_on_chat_hot_key(Call& call, std::uint8_t scan_code) {
    switch (scan_code) {
        case kAltD:
        case kAltS:
        case kAltB:
        case kCursorUp:
        case kCursorDown: handle_hot_key(call, scan_code); return false;
        case kAltF1: draw_status_bar(call, StatusBarMode::help); return false;
        case kAltT: call.session.exit_requested = true; return true;
        default: return false;
    }
}

// Whether the sysop's key is shown to both sides; hot keys act here.
bool sysop_key_shows(Call& call, const Key& key) {
    if (key.extended) return act_on_chat_hot_key(call, key.code);
    return is_key(key);
}

// Shows a typed key on both screens: a backspace erases the character before
// the cursor, Enter starts a new line.
void show_typed(Call& call, std::uint8_t key, const char* colour) {
    if (key == kBackspace) send_text(call, "\b ");
    if (call.session.ansi) send_text(call, colour);
    send_text(call, std::string(1, static_cast<char>(key)));
    if (key == kEnter) send_text(call, "\n");
}

// Once the cursor is past the wrap column, moves the word being typed to the
// next line, or breaks the line where it is when the word has no blank in
// front of it near the margin.
void wrap_long_line(Call& call) {
    if (!caller_screen_follows(call) || cursor_column(call) <= kWrapColumn) return;
    const int wrap_at = cursor_column(call);
    std::string word;
    send_text(call, "\b");
    while (cursor_column(call) > kWordSearchStop && char_under_cursor(call) != ' ') {
        word.insert(word.begin(), static_cast<char>(char_under_cursor(call)));
        send_text(call, "\b");
    }
    if (cursor_column(call) > kWordSearchStop) {
        send_text(call, std::string(static_cast<std::size_t>(wrap_at - cursor_column(call) + 1), ' '));
        send_text(call, "\r\n");
        send_text(call, word);
    } else {
        move_cursor({wrap_at, cursor_row(call)});
        send_text(call, "\n\r");
    }
}

void enter_chat(Call& call, ChatScreen& screen) {
    if (call.session.ansi) {
        save_chat_screen(call, screen);
        send_text(call, std::string("\x1b[2J") + kChatHeadingColour);
        draw_status_bar(call, call.session.status_bar_mode);
    }
    send_line(call, "");
    send_text(call, "SYSOP has entered chat mode at " + time_text() + "...");
    show_locally(call, " [Press ALT-C to exit chat]");
    send_line(call, "");
    send_line(call, "\r\n");
}

void leave_chat(Call& call, const ChatScreen& screen) {
    send_line(call, std::string(call.session.ansi ? kChatHeadingColour : "") +
                        "\n\r\nSYSOP exiting from chat mode at " + time_text() + ".");
    if (call.session.ansi) {
        send_text(call, "\x1b[0m\x1b[0;37m");
        replay_chat_screen(call, screen);
    }
    console_catch_up(call);  // the screen the call goes on with
    draw_status_bar(call, call.session.status_bar_mode);
    console_refresh();
}

// Cells column to 79 all alike: the rest of the row is a clear to the
// line's end. Column 80 is left out of the comparison.
bool blank_run_to_row_end(const ScreenRow& row, int column) {
    const ScreenCell& first = cell_at(row, column);
    if (first.ch != ' ') return false;
    for (int c = column; c < kScreenColumns; ++c) {
        if (!(cell_at(row, c) == first)) return false;
    }
    return true;
}

}  // namespace

void sysop_chat(Call& call) {
    ChatScreen screen;
    enter_chat(call, screen);
    while (!call.session.exit_requested && call.session.minutes_left >= 1) {
        console_catch_up(call);  // before the sysop's key acts on the screen
        const Key sysop = read_keyboard_key();
        if (sysop.extended && sysop.code == kAltC) {
            leave_chat(call, screen);
            return;
        }
        if (sysop_key_shows(call, sysop)) show_typed(call, sysop.code, kSysopColour);

        // A dropped line is simply no longer read.
        const Key caller = read_caller_key(call);
        if (is_key(caller)) show_typed(call, caller.code == kDelete ? kBackspace : caller.code, kCallerColour);

        wrap_long_line(call);
        const bool nothing_came = sysop.source == KeySource::none && caller.source == KeySource::none;
        if (nothing_came && !call.session.exit_requested) wait_for_activity();
    }
    console_refresh();
}

void save_chat_screen(Call& call, ChatScreen& screen) {
    // What the caller sees, which the replay puts back, whatever the console shows.
    const ScreenModel& local = caller_view(call);
    screen.cursor = local.cursor;
    const int last_row = std::min<int>(call.session.bottom_row, kScreenRows);
    for (int row = 1; row <= last_row; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            cell_at(screen.cells, {column, row}) = cell_at(local.cells, {column, row});
        }
    }
    // The cursor is left on the last cell of the copy, as a copy read cell by
    // cell under the cursor leaves it; the clear screen that follows puts it home.
    move_cursor({kScreenColumns, last_row});
}

void replay_chat_screen(Call& call, const ChatScreen& screen) {
    ansi_goto(call, 1, 1);
    send_text(call, "\x1b[0m");
    ansi_goto(call, 1, 1);
    // No colour is remembered at first, so the first cell sends both.
    int foreground = -1;
    int background = -1;
    const int last_row = std::min<int>(call.session.bottom_row, kScreenRows);
    for (int row = 1; row <= last_row; ++row) {
        const ScreenRow& cells = row_at(screen.cells, row);
        for (int column = 1; column <= kScreenColumns; ++column) {
            const ScreenCell& cell = cell_at(cells, column);
            std::string out;
            const int cell_foreground = cell.attr & 0x0F;
            if (cell_foreground != foreground) {
                out += ForegroundCodes[static_cast<std::size_t>(cell_foreground)];
                foreground = cell_foreground;
                background = -1;  // the foreground sequence has reset it
            }
            const int cell_background = (cell.attr >> 4) & 0x07;
            if (cell_background != background) {
                out += BackgroundCodes[static_cast<std::size_t>(cell_background)];
                background = cell_background;
            }
            const bool blink = (cell.attr & 0x80) != 0;
            if (blink) out += "\x1b[5m";
            // The last cell of the text area would scroll the caller's screen.
            if (column < kScreenColumns || row < last_row) out += static_cast<char>(cell.ch);
            if (blink) {
                out += "\x1b[0m";
                foreground = 0;
                background = 0;
            }
            send_text(call, out);
            if (column < kScreenColumns && blank_run_to_row_end(cells, column)) {
                if (row < last_row) {
                    send_line(call, "\x1b[K");
                } else {
                    send_text(call, "\x1b[K");
                }
                break;
            }
        }
        // Keeps the caller's rows in step with the copy's; only while the
        // caller's screen follows what is sent and has that row, or this
        // would never end.
        const int next_row = row + 1;
        while (caller_screen_follows(call) && cursor_row(call) < next_row && next_row < last_row &&
               next_row <= kCallerTextRows) {
            send_line(call, "");
        }
    }
    ansi_goto(call, screen.cursor.column, screen.cursor.row);
}
