#include "tools/program.h"

#include "door/session.h"
#include "game/logon_notice.h"
#include "game/main_flow.h"
#include "tools/sysop_tools.h"

int run_program() {
    // The usage screen and the version come first; the logon notice or a
    // maintenance command runs instead of the door.
    const bool answered_by_door = help_asked() || version_asked();
    if (!answered_by_door && switch_given("NOTICE")) return run_logon_notice();
    if (!answered_by_door && sysop_command_given()) return run_sysop_command();
    return run_door();
}
