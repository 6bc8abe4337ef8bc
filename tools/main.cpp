#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/watcher.h"
#include "support/screen_windows.h"
#include "tools/program.h"

int main(int argc, char** argv) {
    platform_install_signal_handlers();
    scan_command_line(argc, argv);
    console_init();
    // The sysop's terminal watching a node: no door runs in this process.
    if (switch_given("WATCH:") || !switch_text("WATCH:").empty()) {
        platform_exit(watch_node(switch_text("WATCH:")));
    }
    screen_windows_init();
    door_init();
    output_init();
    input_init();
    platform_exit(run_program());
}
