#include "door/hot_keys.h"

#include "door/dos_shell.h"
#include "door/session.h"
#include "door/session_state.h"
#include "door/status_bar.h"
#include "platform/pc_keys.h"

HotKeyOutcome handle_hot_key(std::uint8_t scan_code) {
    switch (scan_code) {
        case kAltC: return HotKeyOutcome::chat_asked;
        case kAltD:
            dos_shell();
            return HotKeyOutcome::done;
        case kAltS:
            switch_snoop();
            return HotKeyOutcome::done;
        case kAltB:
            switch_status_bar();
            return HotKeyOutcome::done;
        case kAltT:  // the caller is thrown out
            session_state().exit_requested = true;
            return HotKeyOutcome::key_handed_on;
        case kAltL:  // a local game at the next menu input
            session_state().local_game_request = true;
            return HotKeyOutcome::key_handed_on;
        case kAltF1:
            draw_status_bar(StatusBarMode::help);
            return HotKeyOutcome::done;
        case kCursorUp:
            ++session_state().minutes_left;
            draw_status_bar(session_state().status_bar_mode);
            return HotKeyOutcome::done;
        case kCursorDown:
            --session_state().minutes_left;
            draw_status_bar(session_state().status_bar_mode);
            return HotKeyOutcome::done;
        default: return HotKeyOutcome::done;
    }
}
