#include "door/session.h"

#include "door/session_state.h"
#include "platform/console.h"
#include "platform/process.h"
#include "support/text_helpers.h"

namespace {

DoorSession session;

CommandLine command_line;

// On Linux a drop file is often given as an absolute path, which begins with
// the switch character: an argument whose name part (before any ':') holds a
// further '/' is a path, not a switch.
bool is_switch(const std::string& argument) {
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
    const std::string name = argument.substr(1, argument.find(':') == std::string::npos ? std::string::npos
                                                                                       : argument.find(':') - 1);
    return argument[0] == '-' || name.find('/') == std::string::npos;
}

}  // namespace

void scan_command_line(int argc, const char* const* argv) {
    command_line = CommandLine{};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] == nullptr ? std::string() : std::string(argv[i]);
        if (is_switch(argument)) {
            if (command_line.switch_count >= kCommandLineEntries) continue;
            command_line.switch_texts[command_line.switch_count] = argument.substr(1);
            command_line.switches[command_line.switch_count++] = upper_case(argument.substr(1));
        } else {
            if (command_line.argument_count >= kCommandLineEntries) continue;
            command_line.arguments[command_line.argument_count++] = argument;
        }
    }
}

bool switch_given(const std::string& name) {
    const std::string wanted = upper_case(name);
    for (int i = 0; i < command_line.switch_count; ++i) {
        if (command_line.switches[i] == wanted) return true;
    }
    return false;
}

std::string switch_text(const std::string& prefix) {
    const std::string wanted = upper_case(prefix);
    for (int i = 0; i < command_line.switch_count; ++i) {
        if (command_line.switches[i].rfind(wanted, 0) == 0) return command_line.switch_texts[i].substr(wanted.size());
    }
    return {};
}

const std::string& command_argument(int n) {
    static const std::string none;
    if (n < 1 || n > command_line.argument_count) return none;
    return command_line.arguments[n - 1];
}

void door_init() {
    session = DoorSession{};
    session.start_time = time_text();
}

void startup_line(const std::string& text) { console_line(" \x16" + text); }

void door_stop(int code) { platform_exit(code); }

DoorSession& session_state() { return session; }

const DoorSession& door_session() { return session; }

void set_caller_ansi(bool on) { session.ansi = on; }

void set_minutes_left(std::int16_t minutes) { session.minutes_left = minutes; }

void force_fossil_init() { session.fossil_init = true; }

void set_status_bar_mode(StatusBarMode mode) { session.status_bar_mode = mode; }

void clear_exit_request() { session.exit_requested = false; }

void clear_local_game_request() { session.local_game_request = false; }
