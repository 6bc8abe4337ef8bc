#include "door/chat.h"

#include <algorithm>
#include <string>

#include "door/hot_keys.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/session_state.h"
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
int cursor_column() { return caller_cursor().column; }
int cursor_row() { return caller_cursor().row; }
std::uint8_t char_under_cursor() { return caller_char_at(caller_cursor()); }

// Whether what is sent still reaches the caller's screen: not once the
// caller's line has dropped (the text then goes nowhere).
bool caller_screen_follows() { return session_state().local_mode || carrier_present(); }

void show_locally(const std::string& text) {
    for (const char c : text) console_echo(static_cast<std::uint8_t>(c));
    console_refresh();
}

// Acts on the sysop's extended key as the chat has it: ALT-L and the keys
// that are no hot keys do nothing, ALT-F1 shows the help row. True when the
// key also reaches the caller as a typed character (ALT-T).
bool act_on_chat_hot_key(std::uint8_t scan_code) {
    switch (scan_code) {
        case kAltD:
        case kAltS:
        case kAltB:
        case kCursorUp:
        case kCursorDown: handle_hot_key(scan_code); return false;
        case kAltF1: draw_status_bar(StatusBarMode::help); return false;
        case kAltT: session_state().exit_requested = true; return true;
        default: return false;
    }
}

// Whether the sysop's key is shown to both sides; hot keys act here.
bool sysop_key_shows(const Key& key) {
    if (key.extended) return act_on_chat_hot_key(key.code);
    return is_key(key);
}

// Shows a typed key on both screens: a backspace erases the character before
// the cursor, Enter starts a new line.
void show_typed(std::uint8_t key, const char* colour) {
    if (key == kBackspace) send_text("\b ");
    if (session_state().ansi) send_text(colour);
    send_text(std::string(1, static_cast<char>(key)));
    if (key == kEnter) send_text("\n");
}

// Once the cursor is past the wrap column, moves the word being typed to the
// next line, or breaks the line where it is when the word has no blank in
// front of it near the margin.
void wrap_long_line() {
    if (!caller_screen_follows() || cursor_column() <= kWrapColumn) return;
    const int wrap_at = cursor_column();
    std::string word;
    send_text("\b");
    while (cursor_column() > kWordSearchStop && char_under_cursor() != ' ') {
        word.insert(word.begin(), static_cast<char>(char_under_cursor()));
        send_text("\b");
    }
    if (cursor_column() > kWordSearchStop) {
        send_text(std::string(static_cast<std::size_t>(wrap_at - cursor_column() + 1), ' '));
        send_text("\r\n");
        send_text(word);
    } else {
        move_cursor({wrap_at, cursor_row()});
        send_text("\n\r");
    }
}

void enter_chat(ChatScreen& screen) {
    if (session_state().ansi) {
        save_chat_screen(screen);
        send_text(std::string("\x1b[2J") + kChatHeadingColour);
        draw_status_bar(session_state().status_bar_mode);
    }
    send_line("");
    send_text("SYSOP has entered chat mode at " + time_text() + "...");
    show_locally(" [Press ALT-C to exit chat]");
    send_line("");
    send_line("\r\n");
}

void leave_chat(const ChatScreen& screen) {
    send_line(std::string(session_state().ansi ? kChatHeadingColour : "") + "\n\r\nSYSOP exiting from chat mode at " +
              time_text() + ".");
    if (session_state().ansi) {
        send_text("\x1b[0m\x1b[0;37m");
        replay_chat_screen(screen);
    }
    draw_status_bar(session_state().status_bar_mode);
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

void sysop_chat() {
    ChatScreen screen;
    enter_chat(screen);
    while (!session_state().exit_requested && session_state().minutes_left >= 1) {
        const Key sysop = read_keyboard_key();
        if (sysop.extended && sysop.code == kAltC) {
            leave_chat(screen);
            return;
        }
        if (sysop_key_shows(sysop)) show_typed(sysop.code, kSysopColour);

        // A dropped line is simply no longer read.
        const Key caller = read_caller_key();
        if (is_key(caller)) show_typed(caller.code == kDelete ? kBackspace : caller.code, kCallerColour);

        wrap_long_line();
        const bool nothing_came = sysop.source == KeySource::none && caller.source == KeySource::none;
        if (nothing_came && !session_state().exit_requested) wait_for_activity();
    }
    console_refresh();
}

void save_chat_screen(ChatScreen& screen) {
    // What the caller sees, which the replay puts back, whatever the console shows.
    const ScreenModel& local = caller_view();
    screen.cursor = local.cursor;
    const int last_row = std::min<int>(session_state().bottom_row, kScreenRows);
    for (int row = 1; row <= last_row; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            cell_at(screen.cells, {column, row}) = cell_at(local.cells, {column, row});
        }
    }
    // The cursor is left on the last cell of the copy, as a copy read cell by
    // cell under the cursor leaves it; the clear screen that follows puts it home.
    move_cursor({kScreenColumns, last_row});
}

void replay_chat_screen(const ChatScreen& screen) {
    ansi_goto(1, 1);
    send_text("\x1b[0m");
    ansi_goto(1, 1);
    // No colour is remembered at first, so the first cell sends both.
    int foreground = -1;
    int background = -1;
    const int last_row = std::min<int>(session_state().bottom_row, kScreenRows);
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
            send_text(out);
            if (column < kScreenColumns && blank_run_to_row_end(cells, column)) {
                if (row < last_row) {
                    send_line("\x1b[K");
                } else {
                    send_text("\x1b[K");
                }
                break;
            }
        }
        // Keeps the caller's rows in step with the copy's; only while the
        // caller's screen follows what is sent and has that row, or this
        // would never end.
        const int next_row = row + 1;
        while (caller_screen_follows() && cursor_row() < next_row && next_row < last_row &&
               next_row <= kCallerTextRows) {
            send_line("");
        }
    }
    ansi_goto(screen.cursor.column, screen.cursor.row);
}
