#include "door/call.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/watcher.h"
#include "tools/program.h"

int main(int argc, char** argv) {
    platform_install_signal_handlers();
    // The one call of this process, which everything it runs is handed.
    Call call;
    call.command_line = scan_command_line(argc, argv);
    console_init();
    // The sysop's terminal watching a node: no door runs in this process.
    if (switch_given(call, "WATCH:") || !switch_text(call, "WATCH:").empty()) {
        platform_exit(watch_node(switch_text(call, "WATCH:")));
    }
    door_init(call);
    platform_exit(run_program(call));
}
