#include "tools/program.h"

#include "door/call.h"
#include "game/main_flow.h"
#include "tools/sysop_tools.h"

int run_program(Call& call) {
    // The usage screen and the version come first; a maintenance command
    // runs instead of the door.
    const bool answered_by_door = help_asked(call) || version_asked(call);
    if (!answered_by_door && sysop_command_given(call)) return run_sysop_command(call);
    return run_door(call);
}
