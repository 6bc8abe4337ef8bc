/*
 * Carries out the sysop's extended keys by changing the session, redrawing the status bar or
 * opening the shell, and tells the reader through the outcome whether the key is used up. ALT-C
 * starts nothing here: it only returns chat_asked, and door_poll's hot-key step opens the chat.
 */
#include "door/hot_keys.h"

#include "door/call.h"
#include "door/dos_shell.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/pc_keys.h"

HotKeyOutcome handle_hot_key(Call& call, std::uint8_t scan_code) {
    switch (scan_code) {
        case kAltC: return HotKeyOutcome::chat_asked;
        case kAltD:
            dos_shell(call);
            return HotKeyOutcome::done;
        case kAltS:
            switch_snoop(call);
            return HotKeyOutcome::done;
        case kAltB:
            switch_status_bar(call);
            return HotKeyOutcome::done;
        case kAltT:  // the caller is thrown out
            call.session.exit_requested = true;
            return HotKeyOutcome::key_handed_on;
        case kAltL:  // a local game at the next menu input
            call.session.local_game_request = true;
            return HotKeyOutcome::key_handed_on;
        case kAltF1:
            draw_status_bar(call, StatusBarMode::help);
            return HotKeyOutcome::done;
        case kCursorUp:
            ++call.session.minutes_left;
            draw_status_bar(call, call.session.status_bar_mode);
            return HotKeyOutcome::done;
        case kCursorDown:
            // Nothing stops the count at zero here. Going from 1 to 0 ends the call in door_poll,
            // which checks minutes_left after the hot key has acted.
            --call.session.minutes_left;
            draw_status_bar(call, call.session.status_bar_mode);
            return HotKeyOutcome::done;
        default: return HotKeyOutcome::done;
    }
}
