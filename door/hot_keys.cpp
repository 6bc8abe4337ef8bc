#include "door/hot_keys.h"

#include "door/chat.h"
#include "door/dos_shell.h"
#include "door/output.h"
#include "door/session.h"
#include "door/session_state.h"
#include "door/status_bar.h"

std::uint8_t handle_hot_key(std::uint8_t scan_code) {
    switch (scan_code) {
        case 46:  // ALT-C
            if (session_state().ansi) send_text("\x1b[0m");
            sysop_chat();
            return 1;
        case 32:  // ALT-D
            dos_shell();
            return 1;
        case 31:  // ALT-S
            switch_snoop();
            return 1;
        case 48:  // ALT-B
            switch_status_bar();
            return 1;
        case 20:  // ALT-T: the caller is thrown out
            session_state().exit_requested = true;
            return 20;
        case 38:  // ALT-L: a local game at the next menu input
            session_state().local_game_request = true;
            return 38;
        case 104:  // ALT-F1
            draw_status_bar(StatusBarMode::help);
            return 1;
        case 72:  // cursor up
            ++session_state().minutes_left;
            draw_status_bar(session_state().status_bar_mode);
            return 1;
        case 80:  // cursor down
            --session_state().minutes_left;
            draw_status_bar(session_state().status_bar_mode);
            return 1;
        default: return 1;
    }
}
