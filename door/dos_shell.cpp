#include "door/dos_shell.h"

#include <cstdint>
#include <string>

#include "door/call.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "support/screen_windows.h"

namespace {

// The shell's lines are for the sysop: written on the local screen alone,
// through the local echo, whatever snoop is. The caller is sent nothing.
void local_text(const std::string& text) {
    for (const char c : text) console_echo(static_cast<std::uint8_t>(c));
}

void local_line(const std::string& text) { local_text(text + "\r\n"); }

}  // namespace

void dos_shell(Call& call) {
    save_region(call.regions, 1, 1, 80, 24);
    local_text("\x1b[0m");
    local_text("\x1b[2J");
    // No part of the door is set aside to make room for the shell: the door
    // stays in memory as it is while the shell runs beside it. So the line
    // reports what was really set aside, nothing, and where the door is.
    local_line("Allocated 0 bytes in memory");
    local_line("Type EXIT to return from DOS shell.");
    const int status = shell_run(shell_program());
    local_line("Exec status: " + std::to_string(status));
    console_refresh();
    restore_region(call.regions, 1, 1, 80, 24);
    // The shell had the whole terminal: the bar's last row comes back too.
    draw_status_bar(call, call.session.status_bar_mode);
    console_refresh();
}
