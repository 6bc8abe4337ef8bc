#include "tools/program.h"

#include "game/main_flow.h"
#include "tools/sysop_tools.h"

int run_program() {
    // The usage screen and the version come first; a maintenance command
    // runs instead of the door.
    const bool answered_by_door = help_asked() || version_asked();
    if (!answered_by_door && sysop_command_given()) return run_sysop_command();
    return run_door();
}
