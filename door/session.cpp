/*
 * Sorts the program's arguments into switches and positional arguments, looks them up again, and
 * holds the small operations that change the call's state. scan_command_line hands its result back
 * by value, while the lookups read call.command_line, so the result has to be stored there before
 * they can find anything. Switches are compared in upper case on both sides, which makes the
 * lookups case-blind.
 */
#include "door/session.h"

#include "door/call.h"
#include "platform/console.h"
#include "platform/process.h"
#include "support/text_helpers.h"

namespace {

// On Linux a drop file is often given as an absolute path, which begins with
// the switch character: an argument whose name part (before any ':') holds a
// further '/' is a path, not a switch.
bool is_switch(const std::string& argument) {
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
    // The name runs from the second character up to the first ':'. In "/device:/dev/ttyUSB0" the
    // colon is at 7, so 6 characters give "device" and it is a switch; "/home/bbs/door.sys" keeps
    // its further slashes and is a path.
    const std::string name = argument.substr(1, argument.find(':') == std::string::npos ? std::string::npos
                                                                                       : argument.find(':') - 1);
    return argument[0] == '-' || name.find('/') == std::string::npos;
}

}  // namespace

CommandLine scan_command_line(int argc, const char* const* argv) {
    CommandLine command_line;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty string, which is_switch turns down, so it takes a
        // positional slot.
        const std::string argument = argv[i] == nullptr ? std::string() : std::string(argv[i]);
        if (is_switch(argument)) {
            // Skips rather than stops, since positional arguments may still follow a full switch
            // table.
            if (command_line.switch_count >= kCommandLineEntries) continue;
            command_line.switch_texts[command_line.switch_count] = argument.substr(1);
            // The count moves on only with this second store, so both arrays hold the same switch
            // at the same index.
            command_line.switches[command_line.switch_count++] = upper_case(argument.substr(1));
        } else {
            if (command_line.argument_count >= kCommandLineEntries) continue;
            command_line.arguments[command_line.argument_count++] = argument;
        }
    }
    return command_line;
}

bool switch_given(const Call& call, const std::string& name) {
    const std::string wanted = upper_case(name);
    for (int i = 0; i < call.command_line.switch_count; ++i) {
        if (call.command_line.switches[i] == wanted) return true;
    }
    return false;
}

std::string switch_text(const Call& call, const std::string& prefix) {
    const std::string wanted = upper_case(prefix);
    for (int i = 0; i < call.command_line.switch_count; ++i) {
        // Searching back from position 0 can match only at the start; the first switch that fits
        // wins.
        if (call.command_line.switches[i].rfind(wanted, 0) == 0) {
            return call.command_line.switch_texts[i].substr(wanted.size());
        }
    }
    return {};
}

const std::string& command_argument(const Call& call, int n) {
    // Static, so the returned reference outlives the call.
    static const std::string none;
    if (n < 1 || n > call.command_line.argument_count) return none;
    return call.command_line.arguments[n - 1];
}

void door_init(Call& call) { call.session.start_time = time_text(); }

void startup_line(const std::string& text) { console_line(" \x16" + text); }

void door_stop(int code) { platform_exit(code); }

void set_caller_ansi(Call& call, bool on) { call.session.ansi = on; }

void set_minutes_left(Call& call, std::int16_t minutes) { call.session.minutes_left = minutes; }

void force_fossil_init(Call& call) { call.session.fossil_init = true; }

void set_status_bar_mode(Call& call, StatusBarMode mode) { call.session.status_bar_mode = mode; }

void clear_exit_request(Call& call) { call.session.exit_requested = false; }

void clear_local_game_request(Call& call) { call.session.local_game_request = false; }
