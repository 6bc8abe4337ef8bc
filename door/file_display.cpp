/*
 * Sends a text file to the caller page by page, turning the door's code bytes into ANSI sequences
 * or passing them on as glyphs. show_file reads the whole file, cuts it into lines and sends them
 * one at a time, while page_full_after_line decides after each whether to pause. The pause is a
 * stop prompt when the display is interruptible, otherwise a wait for a key. Once exit_requested
 * is set, no further line is sent.
 */
#include "door/file_display.h"

#include <algorithm>

#include "door/call.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/files.h"
#include "support/text_helpers.h"

namespace {

constexpr char kCtrlZ = 26;
// A page break sets the line count to this, which fills a page on screens of up to 201 rows.
constexpr int kForcedPause = 200;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The stop-or-continue prompt between pages; true when the caller stops.
bool caller_stops_at_page(Call& call) {
    // Without this, a minute that turned over while the page was being sent would be charged at
    // the prompt's first poll.
    watchdog_mark_minute(call);
    draw_status_bar(call, call.session.status_bar_mode);
    if (call.session.ansi) send_text(call, kShownFileColour);
    send_text(call, "Press (");
    if (call.session.ansi) send_text(call, "\x1b[0;34m\x1b[1m");
    send_text(call, "S");
    if (call.session.ansi) send_text(call, kShownFileColour);
    send_text(call, ") to stop, any other key to continue: ");

    bool stop = false;
    // An exit request alone does not answer S: the prompt is erased and show_file stops before its
    // next line.
    if (!call.session.exit_requested) {
        // Here the caller's byte comes before the sysop's keyboard. Time
        // running out at the prompt answers S.
        const Key key = next_key(call, {.order = KeyOrder::caller_then_keyboard});
        stop = is_plain_key(key, 'S') || is_plain_key(key, 's') || call.session.minutes_left < 1;
    }
    if (stop) {
        send_line(call, "");
        return true;
    }
    // The prompt is 46 characters long, so its wording and this count must change together.
    send_text(call, repeated("\b \b", 46));
    return false;
}

// Sends one line; plain bytes go out in runs, so that a clear-screen sequence
// written into the file also brings the status bar back. True on a page break.
bool send_shown_line(Call& call, const std::string& line, ShownBytes bytes) {
    // Glyph lines never report a page break; their pages fill by line count alone.
    if (bytes == ShownBytes::glyphs) {
        if (!line.empty()) send_text(call, line);
        return false;
    }
    bool page_break = false;
    std::string run;
    for (const char c : line) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < kFirstDoorCode) {
            run += c;
            continue;
        }
        // The text before a code goes out first, so a colour touches only what follows it. A page
        // break does not cut the line: the rest is still sent before the pause.
        if (!run.empty()) send_text(call, run);
        run.clear();
        if (byte == kPageBreakCode) page_break = true;
        const std::string code = shown_byte_text(byte, call.session.ansi);
        if (!code.empty()) send_text(call, code);
    }
    if (!run.empty()) send_text(call, run);
    return page_break;
}

}  // namespace

std::vector<std::string> shown_file_lines(const std::string& contents) {
    // With no Ctrl-Z, find gives npos and the whole text is kept.
    return text_lines(contents.substr(0, contents.find(kCtrlZ)));
}

std::string shown_byte_text(std::uint8_t byte, bool ansi) {
    if (byte < kFirstDoorCode) return std::string(1, static_cast<char>(byte));
    if (!ansi || byte == kPageBreakCode || byte == 255) return {};
    // Byte 229 gives foreground 4 (229 - 225), and byte 243 gives background 2 (243 - 241).
    if (byte < kFirstBackgroundCode) return ForegroundCodes[byte - kFirstForegroundCode];
    if (byte < kResetCode) return BackgroundCodes[byte - kFirstBackgroundCode];
    switch (byte) {
        case kResetCode: return "\x1b[0m";
        case kBlinkCode: return "\x1b[5m";
        case kBrightCode: return "\x1b[1m";
        case kClearToEndCode: return "\x1b[K";
        default: return "\x1b[2J";  // kClearScreenCode
    }
}

void show_file(Call& call, const std::string& file_name, bool interruptible, ShownBytes bytes) {
    if (call.session.ansi) send_text(call, kShownFileColour);
    std::string contents;
    if (!file_read_all(file_name, contents)) {
        send_line(call, "Error reading file!");
        press_any_key(call);
        return;
    }
    const std::vector<std::string> lines = shown_file_lines(contents);
    int line_count = 0;
    for (const std::string& line : lines) {
        if (call.session.exit_requested) return;
        // key_waiting reads the key it finds, so the one that ends the display is used up.
        if (interruptible && key_waiting(call)) return;
        const bool page_break = send_shown_line(call, line, bytes);
        send_text(call, "\n\r");
        if (!page_full_after_line(line_count, page_break, call.session.screen_rows)) continue;
        if (interruptible) {
            if (caller_stops_at_page(call)) return;
        } else {
            press_any_key(call);
        }
        if (call.session.ansi) send_text(call, std::string("\x1b[2J") + kShownFileColour);
    }
}

bool page_full_after_line(int& line_count, bool page_break, int screen_rows) {
    line_count = page_break ? kForcedPause : line_count + 1;
    // The last row is kept for the prompt: with 25 rows, the 24th line fills the page (24 + 1 is
    // not below 25).
    if (line_count + 1 < screen_rows) return false;
    line_count = 0;
    return true;
}

void press_any_key(Call& call) {
    if (call.session.exit_requested) return;
    if (call.session.ansi) send_text(call, "\x1b[0;37m");
    send_text(call, "Press Any Key to Continue: ");
    watchdog_mark_minute(call);
    draw_status_bar(call, call.session.status_bar_mode);
    next_key(call);  // time running out sets exit_requested, which ends the wait
    if (call.session.ansi) send_text(call, "\x1b[0m");
    if (call.session.exit_requested) return;
    send_text(call, repeated("\b \b", 27));
}
